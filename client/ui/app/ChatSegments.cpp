/*
 * Turns each core message part into one chat-window segment, in the same order: text parts keep
 * their text, and faces and pictures keep their file path.
 */
#include "ChatSegments.h"

ChatWindow::Segments segmentsOf(const QList<clientcore::MessagePart>& parts) {
    using Kind = RichMessageBox::Segment::Kind;
    ChatWindow::Segments out;
    for (const clientcore::MessagePart& p : parts) {
        switch (p.kind) {
            case clientcore::MessagePart::Kind::Text:
                out.append({Kind::Text, p.text});
                break;
            case clientcore::MessagePart::Kind::Face:
                out.append({Kind::Face, p.path});
                break;
            case clientcore::MessagePart::Kind::Picture:
                out.append({Kind::Picture, p.path});
                break;
        }
    }
    return out;
}
