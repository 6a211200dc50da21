// The program's entry: hands the Windows-shaped entry function its command line.
#include <string>
#include <vector>

#include "game/XqMain.h"

int main(int argc, char** argv) {
    std::string commandLine = MakeCommandLine(argc, argv);
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(0);
    return XqWinMain(GetModuleHandleA(nullptr), nullptr, buffer.data(), SW_SHOWDEFAULT);
}
