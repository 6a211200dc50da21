#pragma once
// SScreenParam: what a finishing screen tells the next one. The finishing screen keeps an
// array of them as its hand-over (CScreenUI::SetParamArray); the dialog takes the array out of
// the screen before deleting it, gives it to the next screen's OnParam and frees it after, so an
// array has one owner at a time and is freed once. The message box answers through
// g_iDialogAnswer, which outlives the screens.
#include <cstdint>

#include "engine/XArray.h"
#include "engine/XString.h"

struct SScreenParam {
    std::int32_t iType = 0;   // message box: 2 Yes/No, 3 Yes/No/Cancel, else OK
    std::int32_t iValue = -1;  // handed back unchanged
    std::int32_t iCode = 0;   // the code the message box finishes with
    CXAnsiString sText;
    std::int32_t* piAnswer = nullptr;
};

using CScreenParamArray = CXArray<SScreenParam>;

// A new array with the hand-over's capacity (16) and grow step (8).
CScreenParamArray* NewScreenParamArray();

// Message box answers: 0 none yet, 1 OK, 2 Cancel, 3 Yes, 4 No.
extern std::int32_t g_iDialogAnswer;
