#pragma once

// What the window manager of a real X display says about windows, read with
// the X tools (xprop, xdotool), and mouse clicks given through the server as
// a person gives them. Only for tests run by scripts/xdesktop.
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace testsupport::xdesktop {

inline QString tool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline QString hex(WId w)
{
    return QStringLiteral("0x%1").arg(w, 0, 16);
}

// Every window id a property line names ("window id # 0x1c00005, 0x1e00003").
inline QList<WId> windowIds(const QString &text)
{
    QList<WId> ids;
    const int at = text.indexOf(QLatin1Char('#'));
    if (at < 0)
        return ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(text.mid(at)); it.hasNext();)
        ids << it.next().captured().toULongLong(nullptr, 16);
    return ids;
}

// The windows the manager manages (shown, minimised or on another desktop).
inline QList<WId> managedWindows()
{
    return windowIds(tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}));
}

inline WId activeWindow()
{
    const QList<WId> ids =
        windowIds(tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return ids.isEmpty() ? 0 : ids.first();
}

inline QString properties(WId w, const QStringList &names)
{
    return tool(QStringLiteral("xprop"), QStringList{QStringLiteral("-id"), hex(w)} + names);
}

inline qint64 processOf(WId w)
{
    static const QRegularExpression pid(QStringLiteral("= (\\d+)"));
    const auto m = pid.match(properties(w, {QStringLiteral("_NET_WM_PID")}));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

inline WId transientFor(WId w)
{
    const QList<WId> ids = windowIds(properties(w, {QStringLiteral("WM_TRANSIENT_FOR")}));
    return ids.isEmpty() ? 0 : ids.first();
}

// How a window stands with the manager: "Iconic" or "Normal" (WM_STATE), the
// state it asked to be mapped in (WM_HINTS), and whether the manager reports
// it hidden (_NET_WM_STATE).
struct ManagerView {
    QString state;
    QString initialState;
    bool hidden = false;
    QString title;
};

inline ManagerView managerView(WId w)
{
    const QString text = properties(w, {QStringLiteral("WM_STATE"), QStringLiteral("WM_HINTS"),
                                        QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_NAME")});
    ManagerView v;
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    static const QRegularExpression initial(QStringLiteral("Initial state is (\\w+)"));
    static const QRegularExpression title(QStringLiteral("_NET_WM_NAME\\([^)]*\\) = \"(.*)\""));
    v.state = state.match(text).captured(1);
    v.initialState = initial.match(text).captured(1);
    v.hidden = text.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    v.title = title.match(text).captured(1);
    return v;
}

// Moves the pointer to p in w's coordinates; the window the pointer is then
// over on the screen (the manager's frame around a managed window).
inline WId windowAt(WId w, QPoint p)
{
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                                     QString::number(w), QString::number(p.x()), QString::number(p.y())});
    static const QRegularExpression window(QStringLiteral("WINDOW=(\\d+)"));
    const auto m = window.match(
        tool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}));
    return m.hasMatch() ? m.captured(1).toULongLong() : 0;
}

// Whether w is what shows at p (in its own coordinates): the window under
// the pointer there is w or the frame holding it.
inline bool showsAt(WId w, QPoint p)
{
    const WId top = windowAt(w, p);
    if (top == w)
        return true;
    const QString tree = tool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), hex(top)});
    return QRegularExpression(QStringLiteral("\\b%1\\b").arg(hex(w))).match(tree).hasMatch();
}

// A left click at p in w's coordinates, through the server.
inline void click(WId w, QPoint p)
{
    windowAt(w, p);
    tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

inline void click(QWidget *widget)
{
    click(widget->window()->winId(), widget->mapTo(widget->window(), widget->rect().center()));
}

} // namespace testsupport::xdesktop
