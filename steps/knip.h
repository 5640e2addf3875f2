// The counterparty tax-id statistics of a firm: how often each tax id occurs
// in the firm's documents and registers, by kind of use.
#pragma once

#include <string>

namespace steps {

// Fills cFirm + "ksef_nip.dbf" (fresh from its template, its tag "nip" built)
// with a totals row "0000000000" and one row per valid tax id that a source
// row counts, then writes the sums of fields 2 to 15 of the other rows into
// the totals row. Reads ks_dok, ks_mag, mtua, ks_auto, st_fn and st_en, in
// this order; writes only ksef_nip. A table that cannot be opened or a row
// that cannot be appended is a runtime error; the rows counted so far stay.
void PREPARE_KNIP(const std::string& cFirm);

}  // namespace steps
