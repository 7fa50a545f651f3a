// Whether a stored repair row can go into a backup as it is. The archive's
// data.bin holds each record as the codec writes it; a row the program
// wrote itself already is that text, so it needs no decoding.
//
// Pure function; safe from any thread.
#pragma once

#include <string_view>

namespace norvane::backup {

// True only when text is exactly what json::dump(store::repairToJson(r))
// writes for a record r with a non-empty id: no white space, the members
// in the encoder's order with the encoder's optional ones left out when
// empty, strings escaped as the codec escapes them, integers within 18
// digits. Then decoding the text (store::scanRepair) and encoding it again
// gives the same bytes. False says nothing more: such a row may still be a
// good record written another way, or one the backup leaves out; the
// caller decodes it to know.
bool isCanonicalRepairRow(std::string_view text);

}  // namespace norvane::backup
