/*
 * Holds two function pointers, installed as a pair, and forwards each query to the matching one;
 * while a pointer is null, its query answers null or false.
 */
#include "app/uikit/movie_panel.h"

#include <atomic>

namespace fw {

namespace {

std::atomic<CurrentMovieWindowFinder> g_window{nullptr};
std::atomic<TimelineDragQuery> g_dragging{nullptr};

}  // namespace

void InstallMovieWindowQueries(CurrentMovieWindowFinder window, TimelineDragQuery dragging) {
    g_window.store(window);
    g_dragging.store(dragging);
}

CWnd* CurrentMovieWindow() {
    const CurrentMovieWindowFinder window = g_window.load();
    return window ? window() : nullptr;
}

bool TimelineIsDragging() {
    const TimelineDragQuery dragging = g_dragging.load();
    return dragging && dragging();
}

}  // namespace fw
