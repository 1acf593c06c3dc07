// The parameter-set document: writing a set as XML and applying one to a set.
//
// The document's whitespace is part of its form: one tab per nesting level, each element on its own
// line, the groups "Video" (with "GopDetails" last), "Audio" and "Tuner" after the root-level
// elements and only when they hold an available parameter.

#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "capture/framework/param_model.h"
#include "common/xml/xml_document.h"
#include "platform/object/stream.h"

namespace fw::capture {
namespace {

// The words of a path such as "/*/Video/GopDetails/Length", split at "/", "*" and blanks.
std::vector<std::string> PathWords(const std::string& path) {
    std::vector<std::string> words;
    std::string word;
    for (char c : path) {
        if (c == '/' || c == '*' || c == ' ') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void AddLeaf(std::string& fragment, const std::string& name, const std::string& text, int depth) {
    fragment += '\n';
    fragment.append(static_cast<size_t>(depth), '\t');
    fragment += "<" + name + ">" + Escaped(text) + "</" + name + ">";
}

void AddGroup(std::string& parent, const std::string& name, std::string fragment, int depth) {
    fragment += '\n';
    fragment.append(static_cast<size_t>(depth), '\t');
    parent += '\n';
    parent.append(static_cast<size_t>(depth), '\t');
    parent += "<" + name + ">" + fragment + "</" + name + ">";
}

}  // namespace

// A number as the C library's atoi reads it: leading blanks, a sign, digits; anything after the
// digits is ignored and no digits give 0. Values beyond 32 bits stop at the limit.
LONG LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<LONG>(value);
}

std::string CParamSet::WriteXmlText() const {
    std::string root;
    std::string video;
    std::string gop;
    std::string audio;
    std::string tuner;
    for (const CParamBase* parameter : _parameters) {
        if (!parameter->IsAvailable())
            continue;
        const std::string text =
            parameter->HasValueNames() ? parameter->GetValueText() : std::to_string(parameter->Value());
        const std::vector<std::string> words = PathWords(parameter->GetPath());
        if (words.empty())
            continue;
        if (words[0] == "Video" && words.size() >= 2) {
            if (words[1] == "GopDetails") {
                if (words.size() >= 3)
                    AddLeaf(gop, words[2], text, 3);
            } else {
                AddLeaf(video, words[1], text, 2);
            }
        } else if (words[0] == "Audio" && words.size() >= 2) {
            AddLeaf(audio, words[1], text, 2);
        } else if (words[0] == "Tuner" && words.size() >= 2) {
            AddLeaf(tuner, words[1], text, 2);
        } else {
            AddLeaf(root, words[0], text, 1);
        }
    }
    if (!gop.empty())
        AddGroup(video, "GopDetails", std::move(gop), 2);
    if (!video.empty())
        AddGroup(root, "Video", std::move(video), 1);
    if (!audio.empty())
        AddGroup(root, "Audio", std::move(audio), 1);
    if (!tuner.empty())
        AddGroup(root, "Tuner", std::move(tuner), 1);
    std::string text = "<?xml version=\"1.0\"?>\n<ParameterSet xmlns:xsi=\"";
    text.append(kXmlSchemaInstanceNamespace);
    text.append("\" xsi:noNamespaceSchemaLocation=\"CaptureParameterSet.xsd\">");
    text.append(root);
    text.append("\n</ParameterSet>\n");
    return text;
}

HRESULT CParamSet::WriteXml(IStream* stream) const {
    if (!stream)
        return E_POINTER;
    const std::string text = WriteXmlText();
    ULONG written = 0;
    const HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    if (FAILED(hr))
        return hr;
    return written == text.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CParamSet::ReadXmlText(const std::string& text) {
    XmlDocument document;
    HRESULT hr = document.CreateDom();
    if (FAILED(hr))
        return hr;
    if (!document.LoadXml(text)) {
        const int32_t code = document.GetParseErrorCode();
        return kXmlParseErrorBase | static_cast<HRESULT>(code > 0 ? (code & 0xFFF) : 1);
    }
    const auto apply = [](CParamBase* parameter, const std::string& value_text) {
        if (parameter->HasValueNames())
            parameter->SetValueText(value_text);
        else
            parameter->SetValue(LeadingNumber(value_text), true);
    };
    struct Element {
        CParamBase* parameter;
        std::string text;
        bool applied;
        LONG value;  // what the parameter held right after its element was applied
    };
    std::vector<Element> elements;
    for (CParamBase* parameter : _parameters) {
        // Parameters are visited in list order: a value read early re-derives the later ones first.
        RefPtr<XmlNode> node;
        const std::string path = parameter->GetPath();
        if (path.empty() || !document.SelectSingleNode(path, node) || !node)
            continue;
        Element element{parameter, {}, false, parameter->Value()};
        node->GetText(element.text);
        if (parameter->IsAdjustable()) {
            apply(parameter, element.text);
            element.applied = true;
            element.value = parameter->Value();
        }
        elements.push_back(std::move(element));
    }
    // A parameter that a later one in the list made adjustable only after its turn (a peak rate that
    // exists once the rate control reads variable), or whose value a later one derived away again,
    // takes the document's value now: what a profile says holds over the device's defaults.
    for (const Element& element : elements) {
        if (!element.parameter->IsAdjustable())
            continue;
        if (element.applied && element.parameter->Value() == element.value)
            continue;
        apply(element.parameter, element.text);
    }
    return S_OK;
}

HRESULT CParamSet::ReadXml(IStream* stream) {
    if (!stream)
        return E_POINTER;
    std::string text;
    char buffer[4096];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(hr))
            return hr;
        text.append(buffer, read);
        if (read == 0 || hr == S_FALSE)
            break;
    }
    // A zero byte ends the text (a profile stream carries one behind its document).
    if (const size_t end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return ReadXmlText(text);
}

}  // namespace fw::capture
