/*
 * Keeps one status line on stderr that overwrites itself. Begin resets the state for a job, Show
 * folds a worker report into it and redraws, and Text builds the line from that state, to which
 * Draw adds the terminal's control sequences. During a copy the count holds thousandths of the
 * bytes, so BytesDone turns it back into bytes for both the line and the rate. Clear wipes the
 * line once it has been drawn.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>

#include "cli/CliOutput.h"
#include "engine/Reports.h"
#include "engine/platform/Console.h"
#include "engine/platform/Ticks.h"

namespace {

constexpr int kBarWidth = 24;

const char* PhaseName(int op, bool digests)
{
    switch (op) {
    case OP_LOAD_SNAPSHOT: return "loading snapshot";
    case OP_SCAN_SNAPSHOT:
    case OP_SCAN_SOURCE: return digests ? "reading digests" : "walking folder";
    case OP_COMPARE: return "comparing";
    case OP_SAVE_SOURCE:
    case OP_SAVE_SNAPSHOT: return "saving snapshot";
    case OP_COPY: return "copying";
    default: return "working";
    }
}

std::string Bar(int thousandths)
{
    // Without the clamp a value above 1000 would make the number of dots negative, and the cast to
    // size_t would turn that into a huge length. 505 gives 505 * 24 / 1000 = 12 marks, 12 dots and
    // "50.5%".
    const int value = std::clamp(thousandths, 0, 1000);
    const int filled = value * kBarWidth / 1000;
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.') +
           "] " + std::to_string(value / 10) + "." + std::to_string(value % 10) + "%";
}

std::string Bytes(uint64_t bytes)
{
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // The bound on `unit` keeps anything larger in TiB. 1536 is divided once and prints as "1.5
    // KiB"; plain bytes have no decimals.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

// The end of a path that fits into `room` bytes, without cutting a character.
std::string Tail(const std::string& text, size_t room)
{
    if (text.size() <= room)
        return text;
    if (room <= 3)
        return {};
    // Three bytes of the room go to the dots. A start that falls inside a UTF-8 character moves on
    // past its continuation bytes (10xxxxxx), so the result may be shorter than `room` but not
    // longer.
    size_t start = text.size() - (room - 3);
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return "..." + text.substr(start);
}

// Terminal columns taken by UTF-8 text (one per character).
size_t Columns(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

CProgressBar::CProgressBar() : m_bShown(StandardErrorIsTerminal()) {}

void CProgressBar::Begin(int op, uint64_t bytesToCopy)
{
    m_nOp = op;
    m_bDigests = false;
    m_nCount = -1;
    m_nProgress = -1;
    m_nBytesToCopy = bytesToCopy;
    m_strFile.clear();
    m_rate.Begin(bytesToCopy, GetTickCount());
    Draw();
}

void CProgressBar::Show(const WorkerReport& report)
{
    switch (report.message) {
    case WM_WORKER_COUNT:
        m_nCount = report.wParam;
        if (m_nOp == OP_COPY)
            m_rate.Note(BytesDone(), GetTickCount());
        break;
    case WM_WORKER_PROGRESS:
        m_nProgress = static_cast<int>(report.wParam);
        // In a walk the first progress report marks the digest phase, and PhaseName changes its
        // wording from then on.
        m_bDigests = m_nOp == OP_SCAN_SNAPSHOT || m_nOp == OP_SCAN_SOURCE;
        break;
    case WM_WORKER_FILE:
        m_strFile = Printable(report.text.Str());
        break;
    default:
        return;
    }
    Draw();
}

std::string CProgressBar::Text(int columns) const
{
    std::string line = PhaseName(m_nOp, m_bDigests);
    if (m_nOp == OP_COPY) {
        line += " " + Bar(static_cast<int>(std::max<long long>(m_nCount, 0))) + " " + Bytes(BytesDone()) + " of " +
                Bytes(m_nBytesToCopy);
        if (const auto rate = m_rate.BytesPerSecond())
            line += ", " + Bytes(static_cast<uint64_t>(*rate)) + "/s, " + ClockText(m_rate.SecondsLeft().value_or(0)) +
                    " left";
        if (!m_strFile.empty()) {
            const size_t used = Columns(line) + 1;
            // The last column stays free so that the line does not wrap, as "\r" could not return
            // to the start of a wrapped one. Tail counts bytes where Columns counts characters, so
            // a non-ASCII path is cut sooner than needed.
            const size_t room = static_cast<size_t>(std::max(columns - 1, 0));
            if (used < room)
                line += " " + Tail(m_strFile, room - used);
        }
    } else {
        if (m_nCount >= 0)
            line += ": " + std::to_string(m_nCount);
        if (m_nProgress >= 0)
            line += " " + Bar(m_nProgress);
    }
    return line;
}

uint64_t CProgressBar::BytesDone() const
{
    const long long done = std::clamp<long long>(m_nCount, 0, 1000);
    return static_cast<uint64_t>(static_cast<double>(m_nBytesToCopy) * static_cast<double>(done) / 1000);
}

void CProgressBar::Draw()
{
    if (!m_bShown)
        return;
    // The line ends without a newline; the erase sequence removes what a longer earlier line left
    // behind.
    const std::string line = "\r" + Text(StandardErrorColumns()) + "\033[K";
    std::fputs(line.c_str(), stderr);
    m_bDrawn = true;
}

void CProgressBar::Clear()
{
    if (m_bDrawn)
        std::fputs("\r\033[K", stderr);
    m_bDrawn = false;
}
