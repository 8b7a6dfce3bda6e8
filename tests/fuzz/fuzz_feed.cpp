// Feed frames of any shape through the client's dispatch, exactly as the socket hands them
// over; the client is never connected.
#include "fuzzsupport.h"

#include "net/wsclient.h"

#include <QMetaObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureFuzzApplication();
    static WsClient *client = new WsClient;
    QMetaObject::invokeMethod(client, "onTextMessage", Qt::DirectConnection,
                              Q_ARG(QString, QString::fromUtf8(fuzzBytes(data, size))));
    return 0;
}
