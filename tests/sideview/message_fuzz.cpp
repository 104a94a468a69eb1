// libFuzzer target for all a sender controls: the byte stream, its framing and the text bodies.
// The first input byte sets the size of the pieces the stream arrives in.
#include <cstddef>
#include <cstdint>
#include <span>

#include "message_parser.h"
#include "message_reader.h"

using namespace sideview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 97 + 1;
    std::span<const uint8_t> stream(data + 1, size - 1);
    FrameSize announced;
    MessageReader reader([&announced](const MessageHeader& header) {
        return payloadWanted(header.kind, header.length, announced);
    });
    auto onMessage = [&announced](const MessageReader& message) {
        const std::string_view text = messageText(message.payload());
        switch (static_cast<MessageKind>(message.header().kind)) {
            case MessageKind::ShowFiles:
                for (const std::string& path : parseFileList(text)) {
                    if (path.size() > text.size()) __builtin_trap();
                }
                break;
            case MessageKind::FrameSize:
                announced = parseFrameSize(text, announced);
                break;
            case MessageKind::Frame:
                // A frame body is only ever kept when it has the announced size.
                if (message.payloadKept() && frameBytes(announced) != message.payload().size()) {
                    __builtin_trap();
                }
                break;
        }
    };
    while (!stream.empty()) {
        const size_t n = stream.size() < piece ? stream.size() : piece;
        reader.consume(stream.first(n), onMessage);
        stream = stream.subspan(n);
    }
    return 0;
}
