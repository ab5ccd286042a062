# Sourced by the benchmarks.

# receivers COUNT: emulator arguments for COUNT receivers of 4 channels each. Half of them are
# Shure, shared in turn among the families that make a 4-channel receiver (SLX-D+ as SLXD4QDAN+,
# ULX-D as ULXD4Q, Axient Digital as AD4Q; an SLX-D has at most 2 channels and a QLX-D one, so
# they are left out) on 127.0.1.x; the other half EW-DX (EWDX4CHD) on 127.0.2.x. Every one
# of them is metered: the Shure ones by their meter frames, the EW-DX ones by query and subscription.
receivers() {
  local count=$1 shure=$(($1 / 2)) next=1 index=0 share family
  local families=(slxd+ ulxd axient)
  for family in "${families[@]}"; do
    share=$((shure / ${#families[@]} + (index < shure % ${#families[@]} ? 1 : 0)))
    index=$((index + 1))
    if [ "$share" -gt 0 ]; then echo "--shure $family@127.0.1.${next}x$share"; fi
    next=$((next + share))
  done
  if [ $((count - shure)) -gt 0 ]; then echo "--ewdx 127.0.2.1x$((count - shure))"; fi
  echo "--channels 4"
}
