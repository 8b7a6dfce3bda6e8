#include "ui/updatewindow.h"

#include "base/secureurl.h"
#include "look/brandimages.h"
#include "ui/desktopopener.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(QWidget *parent)
    : QDialog(parent), m_headline(new QLabel(this)), m_detail(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_notesLabel(new QLabel(tr("Release notes:"), this)),
      m_notes(new QPlainTextEdit(this)), m_download(new QPushButton(tr("&Download..."), this)),
      m_close(new QPushButton(tr("&Close"), this))
{
    setWindowTitle(tr("Software Update"));
    setWindowIcon(appIcon());
    setObjectName(QStringLiteral("updateWindow"));

    auto *logo = new QLabel(this);
    logo->setPixmap(appIcon().pixmap(64, 64));
    logo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    logo->setAccessibleName(tr("Korvane Terminal"));

    m_headline->setObjectName(QStringLiteral("headlineLabel"));
    QFont bold = m_headline->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_headline->setFont(bold);
    for (QLabel *label : {m_headline, m_detail}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    m_detail->setObjectName(QStringLiteral("detailLabel"));

    m_progress->setObjectName(QStringLiteral("checkProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(tr("Checking for updates"));

    m_notes->setObjectName(QStringLiteral("notesView"));
    m_notes->setReadOnly(true);
    m_notes->setAccessibleName(tr("Release notes"));
    m_notes->setMinimumHeight(120);
    m_notesLabel->setBuddy(m_notes);

    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_download, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_close, QDialogButtonBox::RejectRole);
    connect(m_download, &QPushButton::clicked, this, &UpdateWindow::openReleasePage);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *text = new QVBoxLayout;
    text->addWidget(m_headline);
    text->addWidget(m_detail);
    text->addWidget(m_progress);
    text->addWidget(m_notesLabel);
    text->addWidget(m_notes, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(logo);
    top->addLayout(text, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addWidget(buttons);

    setMinimumWidth(460);
    showChecking();
}

void UpdateWindow::showChecking()
{
    m_page.clear();
    m_headline->setText(tr("Checking for updates..."));
    m_detail->setText(tr("Asking the platform for the newest version of Korvane Terminal."));
    m_progress->show();
    m_notesLabel->hide();
    m_notes->hide();
    m_notes->clear();
    m_download->hide();
    m_close->setDefault(true);
    m_close->setFocus();
    adjustSize();
}

void UpdateWindow::showResult(const UpdateCheckResult &result, const QString &runningVersion)
{
    m_progress->hide();
    m_page.clear();
    if (!result.error.isEmpty()) {
        m_headline->setText(tr("The update check failed"));
        m_detail->setText(result.error);
    } else if (!result.release) {
        m_headline->setText(tr("You are running the latest version"));
        m_detail->setText(
            tr("Korvane Terminal %1 is the newest version available.").arg(runningVersion));
    } else {
        const AppcastRelease &release = *result.release;
        // The page goes to the desktop's browser: never over plain HTTP to another host,
        // wherever the release came from.
        if (isSecureUrl(release.pageUrl))
            m_page = release.pageUrl;
        m_headline->setText(tr("Korvane Terminal %1 is available").arg(release.displayVersion));
        QString detail = tr("You have version %1.").arg(runningVersion);
        // A title that says more than the headline goes above.
        if (!release.title.isEmpty() &&
            release.title != tr("Korvane Terminal %1").arg(release.displayVersion))
            detail = release.title + u'\n' + detail;
        if (!m_page.isEmpty())
            detail += u' ' + tr("Download opens the release's page in your browser.");
        m_detail->setText(detail);
        m_notes->setPlainText(release.notes);
        m_notesLabel->setVisible(!release.notes.isEmpty());
        m_notes->setVisible(!release.notes.isEmpty());
        m_download->setVisible(!m_page.isEmpty());
        if (!m_page.isEmpty()) {
            m_download->setDefault(true);
            m_download->setFocus();
        }
    }
    adjustSize();
}

void UpdateWindow::openReleasePage()
{
    if (!m_page.isEmpty())
        DesktopOpener::open(m_page, tr("the release's page"), this);
}
