#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A tiny HTTP/1.1 server on 127.0.0.1 for the few cases that need an answer no real server
// would give (an HTML error page, a 2xx login without a token, a redirect to another origin), or
// an answer of an exact shape at an exact moment. Every request is recorded; answers are canned
// per path.
class HttpFixture final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpFixture)

public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
        bool silent = false; // accept and never answer
        int delayMs = 0;     // answer that much later
    };

    static Answer reply(int status, QByteArray body, QByteArray contentType = "application/json")
    {
        Answer answer;
        answer.status = status;
        answer.body = std::move(body);
        answer.contentType = std::move(contentType);
        return answer;
    }

    explicit HttpFixture(QObject *parent = nullptr);

    bool listen();
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    // The answer for a request target (path with query); unknown targets get a 404.
    void answer(const QByteArray &target, const Answer &reply) { m_answers.insert(target, reply); }

    const QList<Request> &requests() const { return m_requests; }

private:
    void onConnection();
    void serve(QTcpSocket *socket, QByteArray *buffer);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};
