#pragma once

// What the window manager of a real X display says about windows (read with
// xprop and xdotool), and clicks given through the server as a person gives
// them. For tests that scripts/xdesktop runs.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

namespace testsupport::xdesktop {

inline QString tool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline QString hex(WId w) { return QStringLiteral("0x%1").arg(w, 0, 16); }

// Properties of w, or of the root window for 0.
inline QString props(WId w, const QStringList &names)
{
    return tool("xprop", (w ? QStringList{"-id", hex(w)} : QStringList{"-root"}) + names);
}

// The window ids a property names ("window id # 0x1c00005, 0x1e00003").
inline QList<WId> ids(const QString &text)
{
    QList<WId> r;
    static const QRegularExpression id("#.*");
    static const QRegularExpression number("0x[0-9a-f]+");
    for (auto it = number.globalMatch(id.match(text).captured()); it.hasNext();)
        r << it.next().captured().toULongLong(nullptr, 16);
    return r;
}

inline WId first(const QList<WId> &l) { return l.isEmpty() ? 0 : l.first(); }
inline WId activeWindow() { return first(ids(props(0, {"_NET_ACTIVE_WINDOW"}))); }
inline WId transientFor(WId w) { return first(ids(props(w, {"WM_TRANSIENT_FOR"}))); }

// A window of another program that the manager manages (shown or not) and
// whose title holds titlePart.
inline WId foreignWindow(const QString &titlePart)
{
    const QString own = QStringLiteral("= %1\n").arg(QCoreApplication::applicationPid());
    for (WId w : ids(props(0, {"_NET_CLIENT_LIST"}))) {
        const QString p = props(w, {"_NET_WM_PID", "_NET_WM_NAME"});
        if (!p.contains(own) && p.contains(titlePart))
            return w;
    }
    return 0;
}

// How the manager holds w: the state w asked to be mapped in (WM_HINTS),
// its state now (WM_STATE), and whether it reports w hidden.
inline QString managerState(WId w)
{
    const QString p = props(w, {"WM_HINTS", "WM_STATE", "_NET_WM_STATE"});
    static const QRegularExpression mapped("Initial state is (\\w+)"), now("window state: (\\w+)");
    return QStringLiteral("mapped %1, now %2%3")
        .arg(mapped.match(p).captured(1), now.match(p).captured(1),
             p.contains("_NET_WM_STATE_HIDDEN") ? ", hidden" : "");
}

// Whether w is what shows at p (w's coordinates): the pointer moved there is
// over w or over the manager's frame holding it.
inline bool showsAt(WId w, QPoint p)
{
    tool("xdotool", {"mousemove", "--sync", "--window", QString::number(w), QString::number(p.x()),
                     QString::number(p.y())});
    static const QRegularExpression under("WINDOW=(\\d+)");
    const WId top = under.match(tool("xdotool", {"getmouselocation", "--shell"})).captured(1).toULongLong();
    return top == w || tool("xwininfo", {"-tree", "-id", hex(top)}).contains(QRegularExpression("\\b" + hex(w) + "\\b"));
}

// A left click on the widget's centre, through the server.
inline void click(QWidget *widget)
{
    showsAt(widget->window()->winId(), widget->mapTo(widget->window(), widget->rect().center()));
    tool("xdotool", {"click", "1"});
}

} // namespace testsupport::xdesktop
