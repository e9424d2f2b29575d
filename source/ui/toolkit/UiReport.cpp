#include "ui/toolkit/UiReport.h"

#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/TextFit.h"

#include <cxxabi.h>
#include <cstdlib>
#include <functional>
#include <typeinfo>

namespace
{
juce::Array<UiReport*>& watched()
{
    static juce::Array<UiReport*> reports;
    return reports;
}

juce::String className(const juce::Component& c)
{
    const auto* mangled = typeid(c).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    juce::String result(status == 0 && demangled != nullptr ? demangled : mangled);
    std::free(demangled);
    return result;
}

// One field of a tab-separated line: the separators of the format never appear inside it.
juce::String field(const juce::String& text) { return text.replaceCharacters("\t\r\n", "   "); }

juce::String rectangleText(juce::Rectangle<int> r)
{
    return juce::String(r.getX()) + " " + juce::String(r.getY()) + " " + juce::String(r.getWidth()) + " "
           + juce::String(r.getHeight());
}

// The one line of text a label or a text button shows, and whether it fits its place at a legible size
// as the style sheet draws it: "fits", "cut", or empty for components that show no such text.
std::pair<juce::String, juce::String> shownText(const juce::Component& c)
{
    constexpr int smallestTextSide = 10;
    const int w = c.getWidth(), h = c.getHeight();
    if (w < smallestTextSide || h < smallestTextSide || ! c.isShowing())
        return {};
    juce::String text;
    juce::Font font;
    float room = 0.0f;
    if (auto* label = dynamic_cast<const juce::Label*>(&c); label != nullptr && ! label->isBeingEdited())
    {
        text = label->getText();
        font = label->getFont();
        room = (float) (w - 6);
        // Taller labels wrap their text.
        if ((float) (h - 6) >= 2.0f * font.getHeight() || text.containsAnyOf("\r\n"))
            return { text, {} };
    }
    else if (auto* button = dynamic_cast<const juce::TextButton*>(&c))
    {
        text = button->getButtonText();
        font = button->getLookAndFeel().getTextButtonFont(const_cast<juce::TextButton&>(*button), h);
        room = (float) (w - 8);
        if ((float) (h - 8) >= 2.0f * font.getHeight() && TextFit::fitsOnTwoLines(text, font, room))
            return { text, "fits" };
    }
    if (text.isEmpty())
        return {};
    return { text, TextFit::fit(text, font, room).narrowed ? "cut" : "fits" };
}

// Whether a press on the component stops there (itself, not its children): what lies under it is out of reach.
bool takesClicks(const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

void describe(const juce::Component& c, int depth, juce::String& out)
{
    const auto screen = c.getScreenPosition();
    const auto [text, fit] = shownText(c);
    out << depth << "\t" << field(className(c)) << "\t" << field(c.getName()) << "\t" << field(c.getComponentID())
        << "\t" << rectangleText(c.getBounds()) << "\t" << screen.x << " " << screen.y << "\t"
        << (c.isVisible() ? 1 : 0) << "\t" << (c.isShowing() ? 1 : 0) << "\t" << field(text) << "\t" << fit << "\t"
        << rectangleText(c.getBoundsInParent()) << "\t" << (takesClicks(c) ? 1 : 0) << "\n";
    for (auto* child : c.getChildren())
        describe(*child, depth + 1, out);
}

// FNV-1a over the layout's numbers: unsigned, so that the product wraps as the hash means it to.
void mix(juce::uint64& h, int v) { h = (h ^ (juce::uint64)(juce::int64) v) * 1099511628211ULL; }

void mixTree(const juce::Component& c, juce::uint64& h)
{
    const auto b = c.getBounds();
    for (auto v : { b.getX(), b.getY(), b.getWidth(), b.getHeight(), c.isVisible() ? 1 : 0, c.getNumChildComponents() })
        mix(h, v);
    for (auto* child : c.getChildren())
        mixTree(*child, h);
}

// Written beside the target and moved over it, so a reader never sees half a file.
bool replaceFile(const juce::File& target, const std::function<bool(juce::OutputStream&)>& writeTo)
{
    juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (! stream.openedOk() || ! writeTo(stream))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

void UiReport::watch(juce::Component& window, const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable(folderVariable, {});
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return;
    const juce::File folder(path);
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return;
    for (auto* report : watched())
        if (report->window == &window && report->name == name)
            return;
    new UiReport(window, folder, name);
}

UiReport::UiReport(juce::Component& w, const juce::File& f, const juce::String& n)
    : window(&w), folder(f), name(n),
      // A title may hold anything, a path separator too: the files stay inside the folder.
      fileName(juce::File::createLegalFileName(n.isEmpty() ? juce::String("window") : n))
{
    watched().add(this);
    window->addComponentListener(this);
    startTimer(pollMs);
}

UiReport::~UiReport()
{
    stopTimer();
    watched().removeFirstMatchingValue(this);
    if (window != nullptr)
        window->removeComponentListener(this);
}

void UiReport::componentBeingDeleted(juce::Component& component)
{
    if (&component != window)
        return;
    component.removeComponentListener(this);
    window = nullptr;
    delete this;
}

juce::String UiReport::describeTree(const juce::Component& root)
{
    juce::String text;
    describe(root, 0, text);
    return text;
}

juce::uint64 UiReport::layoutSignature() const
{
    juce::uint64 h = 1469598103934665603ULL;
    // Where the window stands on screen too: the report's screen positions are what tests click on.
    const auto screen = window->getScreenPosition();
    mix(h, screen.x);
    mix(h, screen.y);
    mixTree(*window, h);
    return h;
}

void UiReport::timerCallback()
{
    if (window == nullptr)
        return;
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (! ready)
    {
        if (! RefreshReadiness::isReady(*window))
            return;
        ready = true;
        lastSignature = layoutSignature();
        dueAtMs = now + settleMs;
        return;
    }

    const auto signature = layoutSignature();
    if (signature != lastSignature)
    {
        // A layout still moving (a drag, an animation) is reported once it has rested.
        lastSignature = signature;
        dueAtMs = now + settleMs;
        return;
    }

    if (dueAtMs >= 0.0 && now >= dueAtMs)
    {
        dueAtMs = -1.0;
        write();
    }
}

void UiReport::write()
{
    ++reportsWritten;

    const auto bounds = window->getLocalBounds();
    if (! bounds.isEmpty())
    {
        const auto image = window->createComponentSnapshot(bounds, true, 1.0f);
        replaceFile(folder.getChildFile(fileName + ".png"), [&image](juce::OutputStream& out) {
            return juce::PNGImageFormat().writeImageToStream(image, out);
        });
    }

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getScreenBounds());
    const auto scale = (display != nullptr ? display->scale : 1.0)
                       * (double) juce::Desktop::getInstance().getGlobalScaleFactor();

    juce::String text;
    text << "# name\t" << field(name) << "\n";
    text << "# report\t" << reportsWritten << "\n";
    text << "# scale\t" << scale << "\n";
    // The desktop window that holds the watched one, as this program sees it at the same moment as the
    // screen column: a reader that knows where the window really stands (a window manager may have moved
    // it since) aims at screen - window + that place.
    const auto topLeft = window->getTopLevelComponent()->getScreenPosition();
    text << "# window\t" << topLeft.x << " " << topLeft.y << "\n";
    text << "# depth\tclass\tname\tid\tbounds\tscreen\tvisible\tshowing\ttext\tfit\tcovers\tclicks\n";
    describe(*window, 0, text);

    // The text goes last: a reader that waits for it finds the picture of the same layout.
    replaceFile(folder.getChildFile(fileName + ".txt"),
                [&text](juce::OutputStream& out) { return out.writeText(text, false, false, "\n"); });
}
