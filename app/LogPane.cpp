#include "app/LogPane.h"

#include "upgrade/RunLog.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

namespace abd {

namespace {
std::vector<LogPane*>& Panes() {
    static std::vector<LogPane*> panes;
    return panes;
}

qint64 SteadyClock() {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::function<qint64()> g_clock = SteadyClock;
/// When the panes were last painted, on g_clock; none yet.
std::optional<qint64> g_lastPaint;
} // namespace

void LogPane::SetClock(std::function<qint64()> clock) {
    g_clock = clock ? std::move(clock) : SteadyClock;
    g_lastPaint.reset();
}

LogPane::LogPane(const QString& initial, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setPlainText(initial);
    Panes().push_back(this);
}

LogPane::~LogPane() {
    Panes().erase(std::remove(Panes().begin(), Panes().end(), this), Panes().end());
}

void LogPane::AppendLine(const QString& line) {
    // Line breaks as the text engine would take them, whatever the bursts are: one write, one line.
    const QString text = PaneText(line);
    pending_ << text;
    if (!g_lastPaint || g_clock() - *g_lastPaint >= kPaintIntervalMs) {
        FlushAll();
        return;
    }
    // Whatever is still pending when the event loop runs again is painted then.
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            flushQueued_ = false;
            Flush();
        });
    }
}

void LogPane::Flush() {
    if (pending_.isEmpty())
        return;
    // One insertion for the whole burst: the document lays it out once.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QLatin1Char('\n') + pending_.join(QLatin1Char('\n')));
    pending_.clear();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->repaint();
    g_lastPaint = g_clock();
}

void LogPane::FlushAll() {
    for (LogPane* pane : Panes())
        pane->Flush();
}

QString LogPane::Text() {
    Flush();
    return toPlainText();
}

} // namespace abd
