#pragma once

#include "updates/updatechecker.h"

#include <QDialog>
#include <QUrl>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The small window of an update check: the check under way, then "You are running the latest
// version", or the new version with its notes and a Download button that opens the release's
// page in the desktop's browser (an HTTPS page only, plain HTTP on this machine aside), or why
// the check failed. Everything it shows is plain text.
class UpdateWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWindow)

public:
    explicit UpdateWindow(QWidget *parent = nullptr);

    void showChecking();
    void showResult(const UpdateCheckResult &result, const QString &runningVersion);

    QUrl releasePage() const { return m_page; }

private:
    void openReleasePage();

    QLabel *m_headline;
    QLabel *m_detail;
    QProgressBar *m_progress;
    QLabel *m_notesLabel;
    QPlainTextEdit *m_notes;
    QPushButton *m_download;
    QPushButton *m_close;
    QUrl m_page;
};
