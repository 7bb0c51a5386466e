// The parameter code table: old six-letter code -> target parameter number.
// Entered in order, a later row replacing an earlier one (RMPCDL ends at 13).
#include "SysParamCodes.h"

#include "SysParam.h"

namespace duvodu {

// Codes may share a number: DRSEBT and UACEBT both lead to 54, but Duvodu inverts the value only
// for UACEBT. If a file has both, the one visited later stands. The numbers of PREDBL and UACEBT
// must match the constants in SysParam.cpp, as the row is looked up by this table but written by
// the constant. NUMCDL has no row, since the parser sets it apart.
const SysParamCode SysParamCodeTable[] = {
    {"APOCDL", 99},  {"ATTPCE", 28}, {"AVCEBT", 58}, {"BEQCDL", 64},  {"BHRLVL", 92},  {"BRMCDL", 66},  {"CCMCDL", 30},
    {"CDSLVL", 106}, {"CEACDL", 98}, {"CLDRCM", 85}, {"CPRCDL", 18},  {"DATCDL", 61},  {"DATRCA", 45},  {"DATRCP", 46},
    {"DBMRCM", 75},  {"DBMRCP", 76}, {"DE1CDL", 59}, {"DE2CDL", 60},  {"DECRCM", 120}, {"DELLVL", 90},  {"DEVRCM", 48},
    {"DMRCDL", 21},  {"DNEVRC", 48}, {"DNMRCM", 38}, {"DPLCDL", 69},  {"DRRMTP", 29},  {"DRSEBT", 54},  {"DRVRCM", 41},
    {"DSCCDL", 24},  {"DYNCDL", 17}, {"EAGCDL", 4},  {"EAOCDL", 5},   {"ECACDL", 70},  {"EDPCDL", 33},  {"EECCDL", 3},
    {"EITCDL", 9},   {"EJTCDL", 2},  {"EPLCDL", 73}, {"EPUCDL", 0},   {"EPTCDL", 1},   {"ESECDL", 10},  {"ESTCDL", 14},
    {"FDPCDL", 101}, {"FHRLVL", 93}, {"INCBTS", 55}, {"LMFITM", 102}, {"LMXCDL", 27},  {"LPCITM", 102}, {"LRPCDL", 31},
    {"MAGCDL", 8},   {"MAOCDL", 6},  {"MCSLVL", 91}, {"MSTCDL", 7},   {"NB2CDL", 20},  {"NBCCDL", 25},  {"NBLCDL", 62},
    {"NBOCDL", 19},  {"NOTSYS", 86}, {"OSPCDL", 63}, {"PECRCM", 39},  {"PREDBL", 118}, {"QBMRCM", 51},  {"QBMRCP", 74},
    {"QECRCM", 40},  {"RDQBTS", 37}, {"RETCDL", 23}, {"RETLVL", 88},  {"RJTBTS", 36},  {"RMPCDL", 87},  {"RMPCDL", 13},
    {"RNDCDL", 32},  {"RSCCDL", 11}, {"RSPCDL", 12}, {"RTDRCM", 47},  {"SHRLVL", 94},  {"SOMCDL", 103}, {"SUITRN", 57},
    {"TFCCDL", 67},  {"TFDCDL", 68}, {"TMNCDL", 16}, {"TOPCDL", 35},  {"TPECDL", 117}, {"TPPCDL", 22},  {"UACEBT", 54},
    {"URSCDL", 26},  {"UTRCDL", 15}, {"VHRLVL", 95}, {"WIPLVL", 89},  {"WQFEBT", 77},  {nullptr, 0},
};

// Reads up to the row with the null code, so new rows belong above it. Assigning through the index
// is what lets a later row win: RMPCDL is entered as 87 and then overwritten with 13, where an
// insert would have kept 87.
SysParamDuvodur::SysParamDuvodur() {
  for (const SysParamCode* row = SysParamCodeTable; row->code != nullptr; ++row) codes_[row->code] = row->number;
}

}  // namespace duvodu
