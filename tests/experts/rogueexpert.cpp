// A stand-in for korvane-expert that breaks the rules on purpose, to show that the terminal
// trusts nothing its expert processes send. It answers the first message (Init) after the
// command written as the script's source.

#include "experts/expertwire.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ExpertWire::Type;
using ExpertWire::Writer;

int channel = -1;

bool sendAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(channel, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readAll(char *into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(channel, into + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The next frame from the terminal; false when it went away.
bool nextFrame(Type *type, QByteArray *payload)
{
    quint32 length = 0;
    if (!readAll(reinterpret_cast<char *>(&length), 4) || length == 0)
        return false;
    QByteArray frame(qsizetype(length), Qt::Uninitialized);
    if (!readAll(frame.data(), length))
        return false;
    *type = static_cast<Type>(static_cast<quint8>(frame.at(0)));
    *payload = frame.mid(1);
    return true;
}

void ready(quint32 version = ExpertWire::protocolVersion)
{
    sendAll(Writer(Type::Ready).u32(version).u8(1).text(QString()).finish());
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0)
            channel = std::atoi(argv[i + 1]);
    }
    if (channel < 0)
        return 2;
    Type type{};
    QByteArray payload;
    QString command;
    while (nextFrame(&type, &payload)) {
        if (type == Type::Init) {
            ExpertWire::Reader in(payload);
            in.text(4096);
            command = in.text(1 << 20).trimmed();
            break;
        }
    }
    if (command == u"wrong version") {
        ready(99);
    } else if (command == u"endless length") {
        ready();
        QByteArray bad(4, '\xff');
        bad.append(char(Type::Print));
        sendAll(bad);
    } else if (command == u"unknown message") {
        ready();
        sendAll(Writer(static_cast<Type>(200)).finish());
    } else if (command == u"text past its frame") {
        ready();
        sendAll(Writer(Type::Loaded).finish());
        QByteArray frame = Writer(Type::Print).u32(1000).finish();
        frame.append("abc");
        const quint32 length = quint32(frame.size() - 4);
        std::memcpy(frame.data(), &length, 4);
        sendAll(frame);
    } else if (command == u"idle for nothing") {
        ready();
        sendAll(Writer(Type::Loaded).finish());
        sendAll(Writer(Type::Idle).i64(5).u32(0).finish());
    } else if (command == u"order flood") {
        ready();
        sendAll(Writer(Type::Loaded).finish());
        for (int i = 0; i < 1000; ++i)
            sendAll(Writer(Type::Order).u8(0).f64(0.1).f64(0).f64(0).finish());
    } else if (command == u"output flood") {
        ready();
        sendAll(Writer(Type::Loaded).finish());
        const QString text(8000, u'x');
        while (sendAll(Writer(Type::Print).text(text).finish())) {
        }
        return 0;
    }
    // Then say nothing more, whatever comes.
    while (nextFrame(&type, &payload)) {
    }
    return 0;
}
