// Three business computations kept with the firm data steps. No step calls
// them; they read what their arguments and the named work areas hold and
// change no table.
#pragma once

#include <string>
#include <vector>

#include "platform/rt/date.h"

namespace steps {

// The aid equivalent of paying nKwota in instalments of nRata per cent of it
// instead of in full one period from now, both scaled by nProcent per cent,
// discounted at the reference rate in force on dData plus a margin: 400 basis
// points when lMarza400, else the margin grid's value at row nWiersz (rating,
// 1 to 5) and column nKolumna (collateral, 1 to 3). Not rounded, never below 0.
// Refused with 0: dData before 2008-07-01 (the empty date included), nKwota
// below 10, nRata or nProcent below 1, one of the three not a finite number,
// an instalment below 1, and, without lMarza400, a row or column that is not
// a whole number inside the grid.
double OBLICZ_DE_MINIMIS(double nKwota, double nRata, double nProcent, rt::Date dData, double nKolumna,
                         double nWiersz, bool lMarza400);

// The instalments OBLICZ_DE_MINIMIS discounts: nRata per cent of nKwota
// (rounded to grosze) each, the one that would reach the amount replaced by
// what is left of it. Empty when an instalment would be below 1, or nKwota or
// nRata is not a finite number.
std::vector<double> deMinimisInstalments(double nKwota, double nRata);

// The calendar years, ascending, in which employee cLpp has an employment
// period in the work area "pa" (p_pa.dbf with the tag "ppp" on lpp_p+sort),
// capped at the year that cRok holds (a text without a number counts as 0).
// cLpp must have the field's full width: rows are read while lpp_p equals it
// exactly. Periods are normalised first: an empty end runs to 2100-12-31, a
// period that starts inside the one before cuts that one's end to the day
// before, periods that meet or adjoin are joined. pa keeps its record and
// controlling order; the work area selected before is selected again on its
// record (with none selected before, pa stays selected). No work area "pa" is
// a runtime error of the select.
std::vector<int> USTAL_ZATRUDNIENIE(const std::string& cLpp, const std::string& cRok);

// The display name of the current record of the work area "kli": nazwa_pl
// when, trimmed, it is more than 5 characters longer than the trimmed
// nazwa_sk, else nazwa_sk; blanks tidied (USUN_SPACJE) and the result padded
// or cut to 80 characters. Reads only; the record pointer stays. No work area
// "kli" is a runtime error.
std::string KLI_NAZWA();

}  // namespace steps
