#pragma once
// The script assembler: compiled script programs from a plain text form, one line per node,
// children indented two blanks deeper than their parent, in order:
//
//     # a comment; blank lines are skipped
//     KIND @LINE [x=EXTRA] [SYMBOL]
//     SYMBOL := shared|own ITEMKIND TYPE a=AREA l=LINE [n="name"] [v="value"] [i="init"]
//
// KIND is a node kind name (STMT_LIST, WHILE_STMT, ...); @LINE its source line; x= its
// extra byte. "shared" symbols are merged into the program's symbol table when loaded (the
// same variable, procedure or constant met twice becomes one symbol), "own" ones stay the
// node's. ITEMKIND is CONST, VAR, PROC, OPERATOR or UNKNOWN; TYPE is UNKNOWN, VOID, INT,
// BOOL, CHAR or FLOAT. Areas: 0 for globals, one number per procedure for its parameters and
// variables. Texts are in double quotes with \" \\ \n \t \xHH escapes; a missing n=, v= or
// i= is an empty text.
#include <filesystem>
#include <string>

class CMemoryStream;

namespace sampledata {

// The program stream (node count, then the nodes). False with "line N: reason".
bool AssembleScript(const std::string& source, CMemoryStream& program, std::string* error);
// A program file: int32 byte count, then the stream.
bool WriteProgramFile(const std::filesystem::path& path, const CMemoryStream& program);
// Assembles source into a program file.
bool AssembleScriptFile(const std::string& source, const std::filesystem::path& path, std::string* error);

}  // namespace sampledata
