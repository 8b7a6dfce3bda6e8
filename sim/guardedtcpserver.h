#pragma once

#include <QTcpServer>

// A TCP server whose connections are cut when one request sends more than a limit before the
// answer, so an endless body cannot fill the memory of the HTTP layer, which buffers whole
// requests. Smaller oversized bodies still reach the router and get a 413 with a message.
class GuardedTcpServer final : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GuardedTcpServer)

public:
    explicit GuardedTcpServer(qint64 limitBytes, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_limit;
};
