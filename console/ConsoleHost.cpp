#include "console/ConsoleHost.h"

#include "upgrade/RunLog.h"

namespace abd {

void ConsoleHost::Print(const QString& tag, const QString& text) {
    if (gone_)
        return;
    bool written = true;
    for (const QString& line : TaggedLines(tag, text))
        written = std::fprintf(out_, "%s\n", line.toUtf8().constData()) >= 0 && written;
    if (std::fflush(out_) != 0 || !written) {
        gone_ = true;
        if (OnOutputGone)
            OnOutputGone();
    }
}

void ConsoleHost::Show(const RunEvent& event) {
    if (event.What == RunEvent::Kind::RecordProblem) {
        std::fprintf(stderr, "%s\n", event.Text.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    if (event.What == RunEvent::Kind::Ended) {
        if (OnEnded)
            OnEnded(event.Error);
        return;
    }
    if (event.What == RunEvent::Kind::Information)
        refused_ = true;
    QString tag, text;
    if (RecordedAs(event, tag, text))
        Print(tag, text);
}

} // namespace abd
