#pragma once
// The SSC receiver families: one transport, each family with paths of its own. The driver asks
// each receiver in its family's words; a product that no entry names is read with the EW-DX's.

#include <string_view>

namespace lintera::ssc {

struct Family {
  std::string_view name;          // for the record: "EW-DX", "Digital 6000"
  std::string_view frequencyKey;  // the member of rxN that holds the tuned frequency, in kHz
  int channels;                   // how many rxN it may have; 0: told by the product's name
  // Digital 6000 packs every channel's levels into "mm", given to subscribers only; EW-DX
  // gives m/rxN/rssi to a GET as well.
  bool packedMeters;
  // Digital 6000 reports its transmitter under rxN/skx and its warnings under rxN/active_warnings;
  // EW-DX under mates/txN.
  bool transmitterUnderChannel;
  bool banks;  // Digital 6000 tunes by bank and channel too: rxN/active_bank_channel
};

const Family& ewdx();
const Family& digital6000();

// The family whose products carry this name ("EWDX2CHD", "EM6000-Dante"); null for a product no
// entry knows.
const Family* familyOfProduct(std::string_view product);

// The family of a receiver that answered its first channel's frequency at that member.
const Family* familyOfFrequencyKey(std::string_view key);

// The channels a receiver of that family and product may have: EW-DX 2 ("2CH" in the product) or
// 4; Digital 6000 2.
int channelCount(const Family& family, std::string_view product);

}  // namespace lintera::ssc
