#pragma once
// Programs for the script tests, written in the assembler's text form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/MemoryStream.h"
#include "script/Script.h"
#include "tools/lib/ScriptAssembler.h"

// The program stream of a source; fails the test on an assembly error.
inline void Assemble(const std::string& source, CMemoryStream& stream) {
    std::string error;
    ASSERT_TRUE(sampledata::AssembleScript(source, stream, &error)) << error;
    stream.RewindForRead();
}

template <class TScript = CScript>
std::unique_ptr<TScript> LoadScript(const std::string& source) {
    CMemoryStream stream;
    Assemble(source, stream);
    auto script = std::make_unique<TScript>();
    EXPECT_TRUE(script->LoadFromStream(stream));
    return script;
}

inline std::vector<std::string> ErrorTexts() {
    std::vector<std::string> out;
    const SScriptError* list = GetScriptErrorList();
    for (int i = 0; i < GetScriptErrorCount(); ++i) out.push_back(list[i].text);
    return out;
}

// One constant leaf.
inline std::string Const(const char* kind, const char* type, const std::string& value, int indent) {
    return std::string(static_cast<size_t>(indent) * 2, ' ') + kind + " @1 shared CONST " + type + " a=0 l=1 v=\"" +
           value + "\"\n";
}
