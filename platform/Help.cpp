/*
 * Finds the help page for a help file and opens it. The page is the base name plus .html or .htm,
 * looked up in a set folder or in "help" beside the executable. Opening goes through the injected
 * opener when there is one, otherwise through the desktop. Every showContents call is appended to
 * m_requests, with the page cleared when it could not be opened. showContentsOrSay then tells the
 * user through Prompter.
 */
#include "platform/Help.h"

#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace platform {

HelpService &HelpService::instance()
{
    static HelpService service;
    return service;
}

QString HelpService::helpFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help");
}

QString HelpService::pageFor(const QString &helpFile) const
{
    // The complete base name keeps inner dots, so "guide.v2.hlp" looks for "guide.v2.html" or
    // "guide.v2.htm". A name with no base yields no page.
    const QString base = QFileInfo(helpFile).completeBaseName();
    if (base.isEmpty())
        return QString();
    const QDir folder(helpFolder());
    const QStringList names{base + QStringLiteral(".html"), base + QStringLiteral(".htm")};
    // The exact spelling wins over one that differs only in case.
    for (const QDir::Filters caseRule : {QDir::CaseSensitive, QDir::NoFilter}) {
        const QFileInfoList pages =
            folder.entryInfoList(names, QDir::Files | QDir::Readable | caseRule, QDir::Name);
        if (!pages.isEmpty())
            return pages.first().absoluteFilePath();
    }
    return QString();
}

bool HelpService::showContents(const QString &helpFile, int data)
{
    Request request{helpFile, QStringLiteral("contents"), data, pageFor(helpFile)};
    bool opened = false;
    if (!request.page.isEmpty()) {
        const QUrl url = QUrl::fromLocalFile(request.page);
        opened = m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
        if (!opened)
            request.page.clear();
    }
    m_requests.append(request);
    return opened;
}

bool HelpService::showContentsOrSay(const QString &helpFile, int data, const QString &caption)
{
    if (showContents(helpFile, data))
        return true;
    // The page is looked up again to tell a missing page apart from one that exists but failed to
    // open.
    const QString page = pageFor(helpFile);
    // The path on a line of its own: the box then wraps only a path wider
    // than the box may grow, never at a separator inside a short one.
    const QString text =
        page.isEmpty()
            ? QStringLiteral("Help is not installed: no page for %1 was found in the folder\n%2")
                  .arg(helpFile, QDir::toNativeSeparators(helpFolder()))
            : QStringLiteral("The help page could not be opened:\n%1").arg(QDir::toNativeSeparators(page));
    Prompter::instance().message(Prompter::Icon::Information, caption, text);
    return false;
}

} // namespace platform
