/*
 * Picks one of two constant family entries by product name or by the key that holds the frequency,
 * and works out the channel count. The lookups return pointers to static entries, so a result
 * stays valid for the whole run.
 */
#include "protocol/ssc/family.h"

namespace lintera::ssc {
namespace {

constexpr Family ewdxEntry{"EW-DX", "frequency", 0, false, false, false};
constexpr Family digital6000Entry{"Digital 6000", "carrier", 2, true, true, true};

}  // namespace

const Family& ewdx() { return ewdxEntry; }
const Family& digital6000() { return digital6000Entry; }

const Family* familyOfProduct(std::string_view product) {
  if (product.starts_with("EWDX")) return &ewdxEntry;
  // The L6000 charger is another product of the range, and no receiver.
  if (product == "EM6000" || product == "EM6000-Dante") return &digital6000Entry;
  return nullptr;
}

const Family* familyOfFrequencyKey(std::string_view key) {
  for (const Family* family : {&ewdxEntry, &digital6000Entry})
    if (family->frequencyKey == key) return family;
  return nullptr;
}

int channelCount(const Family& family, std::string_view product) {
  // A count of 0 in the entry leaves it to the name: "EWDX2CHD" gives 2, a name without "2CH"
  // gives 4.
  if (family.channels > 0) return family.channels;
  return product.find("2CH") != std::string_view::npos ? 2 : 4;
}

}  // namespace lintera::ssc
