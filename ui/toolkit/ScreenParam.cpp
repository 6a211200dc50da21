/*
 * Holds the shared message box answer and allocates hand-over arrays, which the caller owns.
 */
#include "ui/toolkit/ScreenParam.h"

std::int32_t g_iDialogAnswer = 0;

CScreenParamArray* NewScreenParamArray() { return new CScreenParamArray(16, 8); }
