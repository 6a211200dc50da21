// libFuzzer target: a race server's bytes as the game's client reads them. Frames go through
// the transport into the session client's records; object data then goes on into the world
// stream's frame buffer and through the stream's record reader.
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "game/NetClientDP.h"
#include "game/XqNetClient2.h"
#include "objects/NetStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("netclient"), true);
    static CXqNetClient2* client = CXqNetClient2::Create();
    (void)logged;
    CNetClientDP transport;
    transport.SetReceiveCallback(&CXqNetClient2::OnReceive);
    CNetFrameReader reader;
    if (reader.Feed(data, size)) {
        std::uint8_t kind;
        std::vector<std::uint8_t> body;
        for (int guard = 0; guard < 100000 && reader.Next(kind, body); ++guard) transport.HandleFrame(kind, body);
    }
    CNetStream stream;
    stream.SetMode(kNetLive);
    client->ReceiveObjectData(&stream);
    stream.GetData(0.0f);
    stream.GetFrameBuffer()->SetPosition(0);
    std::int32_t channel;
    SNetHeader header;
    CMemoryStream record;
    for (int guard = 0; guard < 100000 && stream.PeekData(&channel, 4); ++guard) {
        if (channel == 1) {
            std::uint8_t time[8];
            if (!stream.ReadData(time, 8)) break;
        } else if (channel == 0 || channel == 2) {
            if (!stream.LoadNetData(&header, &record)) break;
        } else {
            break;
        }
    }
    client->TakeChatLines();
    client->TakeSessionEnded();
    return 0;
}
