// Feed frames of any shape: read as the reader thread reads them, then dispatched by the
// client exactly as their delivery would be; the client is never connected.
#include "fuzzsupport.h"

#include "net/feedreader.h"
#include "net/wsclient.h"

#include <QMetaObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureFuzzApplication();
    static WsClient *client = new WsClient;
    const FeedReader::Message read = FeedReader::parse(fuzzBytes(data, size), 0);
    QMetaObject::invokeMethod(client, "onMessageRead", Qt::DirectConnection,
                              Q_ARG(FeedReader::Message, read));
    return 0;
}
