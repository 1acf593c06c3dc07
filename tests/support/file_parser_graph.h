#pragma once

// A file parser under test in a graph of its own: the file reader, the parser and a renderer that
// the test supplies, connected pin to pin, and run free of the clock to the end of the stream.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "support/graph_pins.h"

namespace fw::test {

struct FileParserGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    // The first connection that failed, or S_OK.
    HRESULT connect = E_FAIL;
};

// `file` read by a file reader into `parser` (named `parser_name` in the graph), whose first output
// goes to `renderer`; the renderer is left out when the parser refuses the file.
inline FileParserGraph ConnectFileParser(const std::filesystem::path& file, IBaseFilter* parser,
                                         const char16_t* parser_name, IBaseFilter* renderer) {
    FileParserGraph g;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     g.graph.ReleaseAndGetVoidAddress());
    CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                     g.source.ReleaseAndGetVoidAddress());
    EXPECT_TRUE(g.graph && g.source && parser);
    if (!g.graph || !g.source || !parser)
        return g;
    g.source.As<IFileSourceFilter>()->Load(Utf8ToUtf16(file.string()).c_str(), nullptr);
    g.graph->AddFilter(g.source.Get(), u"source");
    g.graph->AddFilter(parser, parser_name);
    g.connect = g.graph->ConnectDirect(FirstPin(g.source.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPin(parser, PINDIR_INPUT).Get(), nullptr);
    if (FAILED(g.connect))
        return g;
    g.graph->AddFilter(renderer, u"recorder");
    g.connect = g.graph->ConnectDirect(FirstPin(parser, PINDIR_OUTPUT).Get(), FirstPin(renderer, PINDIR_INPUT).Get(),
                                       nullptr);
    return g;
}

// Runs the graph free of the clock until the stream has ended, then stops it.
inline void RunGraphToEnd(IGraphBuilder* graph) {
    ComPtr<IGraphBuilder> g(graph);
    g.As<IMediaFilter>()->SetSyncSource(nullptr);
    ASSERT_TRUE(SUCCEEDED(g.As<IMediaControl>()->Run()));
    LONG code = 0;
    EXPECT_EQ(S_OK, g.As<IMediaEvent>()->WaitForCompletion(20000, &code));
    g.As<IMediaControl>()->Stop();
}

}  // namespace fw::test
