// qor-snapshot: opens the editor of a built Qor VST3 module the way a DAW does and
// writes what the window shows to a PNG. Needs an X display; Xvfb will do:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/qor-snapshot --plugin <module.vst3> --out editor.png
#include "core/Catalog.h"
#include "core/Processor.h"
#include "tools/hosting/HostedModule.h"
#include "tools/hosting/MessagePump.h"
#include "tools/hosting/QuietX11.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <iostream>

namespace
{
// Prints the synopsis; main shows it for an unknown flag, exiting 0 only for --help and 2
// otherwise, and when the source or output checks fail.
void printUsage()
{
    std::cout << "usage: qor-snapshot (--plugin <module.vst3> | --product <id>) --out <editor.png>\n"
                 "                    [--width <pixels>] [--settle <ms>] [--param <id>=<value>]... [--tone <dBFS>]\n"
                 "--plugin opens a built module through the VST3 hosting; --product draws any catalog\n"
                 "product's editor from this build's own code, without a module. The height follows\n"
                 "from the editor's fixed aspect ratio. --tone plays a second of a 110 Hz sine at that\n"
                 "level through the processor first, so the meters and waveform move.\n";
}

// Recovers a catalog product id from a hosted module's name by comparing it with "Qor " plus each
// catalog name for ids 0 through 99; the first match wins, and -1 means no id matched.
int findProductByName (const juce::String& moduleName)
{
    for (int id = 0; id <= 99; ++id)
        if (moduleName == juce::String ("Qor ") + qorsuite::describeProduct (id).name)
            return id;
    return -1;
}

// Resolves a parameter id by position, assuming the hosted plugin lists its parameters in catalog
// row order.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto descriptor = qorsuite::describeProduct (findProductByName (plugin.getName()));
    // "bypass" is placed just after the catalog rows, so with three rows it maps to index 3;
    // because the loop assigns on every match, a catalog row whose id matches replaces this, and
    // the last such row wins.
    int row = id == "bypass" ? descriptor.count : -1;
    for (int i = 0; i < descriptor.count; ++i)
        if (id == descriptor.rows[i].id)
            row = i;
    const auto& parameters = plugin.getParameters();
    // An id that matched nothing (row -1), or an index past the plugin's parameter count, becomes
    // nullptr, which the caller reports as a failed setting.
    return row >= 0 && row < parameters.size() ? parameters[row] : nullptr;
}

// Builds one second of stereo audio: 48000 samples holding the same 110 Hz sine on both channels,
// scaled by the dBFS level, so -6 gives a peak of about 0.501.
juce::AudioBuffer<float> makeTone (float decibels)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> tone (2, (int) rate);
    const float gain = juce::Decibels::decibelsToGain (decibels);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, gain * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate));
    return tone;
}

bool writePng (const juce::Image& image, const juce::String& out)
{
    // A relative --out path resolves against the working directory.
    auto target = juce::File::getCurrentWorkingDirectory().getChildFile (out);
    // Deleting first matters because a JUCE FileOutputStream appends to an existing file instead
    // of truncating it.
    target.deleteFile();
    juce::FileOutputStream stream (target);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "qor-snapshot: cannot write " << target.getFullPathName() << "\n";
        return false;
    }
    std::cout << "wrote " << target.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return true;
}

// The editor of any catalog product, drawn by this build's own code into an image.
int snapshotProduct (int productId, int width, int settle, const juce::StringArray& parameterSettings, bool tone,
                     float toneDb, const juce::String& out)
{
    // The product's processor is built in this process, prepared with the same 48 kHz, 512-sample
    // setup that the hosted path uses.
    qorsuite::Processor processor (productId);
    processor.prepareToPlay (48000.0, 512);
    // Each setting is "id=value", split at the first '='. An unknown id or a value that does not
    // parse stops the run with exit code 2 before any editor exists.
    for (const auto& setting : parameterSettings)
    {
        auto* parameter = processor.getParameterState().getParameter (setting.upToFirstOccurrenceOf ("=", false, false));
        if (parameter == nullptr || ! qorhost::setParameterFromText (*parameter, setting.fromFirstOccurrenceOf ("=", false, false)))
        {
            std::cerr << "qor-snapshot: cannot set '" << setting << "'\n";
            return 2;
        }
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // Height scales to keep the editor's aspect ratio: an 800 x 500 editor asked for width 1200
    // becomes 1200 x 750.
    if (width > 0)
        editor->setSize (width, juce::roundToInt (editor->getHeight() * (double) width / editor->getWidth()));
    // Products without inputs skip the tone. Each block is a non-owning 512-sample view into the
    // tone buffer. Only whole blocks run, so 93 blocks cover 47616 samples and the last 384 are
    // dropped.
    if (tone && processor.getTotalNumInputChannels() > 0)
    {
        auto signal = makeTone (toneDb);
        juce::MidiBuffer midi;
        for (int start = 0; start + 512 <= signal.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, 512);
            processor.processBlock (block, midi);
        }
    }
    // Running the message loop for the settle time lets the editor's pending timers and async
    // updates repaint before the capture.
    qorhost::pumpMessages (settle);
    // The editor is rendered offscreen, with its children and at scale 1, so this path needs no
    // window or display pixels.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The editor is released while the processor is still alive, before the file is written.
    editor = nullptr;
    return writePng (image, out) ? 0 : 1;
}

// The hosted view lives in a window of the module's own, so its pixels come from the display.
juce::Image grabWindow (juce::ComponentPeer& peer, int width, int height)
{
    // Opens a separate X connection and reads the module's window pixels directly from the server.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    // Waits until the server has handled this connection's outstanding requests before the image
    // is read.
    XSync (display, False);
    auto* ximage = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    juce::Image image;
    if (ximage != nullptr)
    {
        image = juce::Image (juce::Image::RGB, width, height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The decoding expects red, green and blue in bits 16-23, 8-15 and 0-7 of each
                // pixel, which is what a 24-bit screen such as the Xvfb one in the header
                // provides.
                const auto p = XGetPixel (ximage, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (ximage);
    }
    XCloseDisplay (display);
    return image;
}

} // namespace

int main (int argc, char** argv)
{
    // Called first, so the handler is already in place when the framework or the loaded module
    // opens X connections.
    qorhost::ignoreX11Errors();
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::String plugin, out;
    int productId = -1;
    int width = 0, settle = 1500;
    bool tone = false;
    float toneDb = -6.0f;
    juce::StringArray parameterSettings;
    // Flags that take a value read it through next(), which also advances i. A flag given last
    // receives an empty string, so a bare --product selects id 0 and a bare --width leaves the
    // size unchanged.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (a == "--plugin") plugin = next();
        else if (a == "--product") productId = next().getIntValue();
        else if (a == "--out") out = next();
        else if (a == "--width") width = next().getIntValue();
        else if (a == "--settle") settle = next().getIntValue();
        else if (a == "--param") parameterSettings.add (next());
        else if (a == "--tone") { tone = true; toneDb = next().getFloatValue(); }
        else { printUsage(); return a == "--help" ? 0 : 2; }
    }
    // Comparing the two tests rejects giving both --plugin and --product, and giving neither, in
    // one check; --out is always required.
    if (plugin.isEmpty() == (productId < 0) || out.isEmpty())
    {
        printUsage();
        return 2;
    }
    if (productId >= 0)
        return snapshotProduct (productId, width, settle, parameterSettings, tone, toneDb, out);

    juce::String error;
    auto hosted = qorhost::loadModule (juce::File::getCurrentWorkingDirectory().getChildFile (plugin), 48000.0, 512, error);
    if (hosted.instance == nullptr)
    {
        std::cerr << "qor-snapshot: " << error << "\n";
        return 1;
    }

    // Hosted parameters are found by catalog position through findParameter, not by parameter
    // name.
    for (const auto& setting : parameterSettings)
    {
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false);
        auto* parameter = findParameter (*hosted.instance, id);
        if (parameter == nullptr || ! qorhost::setParameterFromText (*parameter, setting.fromFirstOccurrenceOf ("=", false, false)))
        {
            std::cerr << "qor-snapshot: cannot set '" << setting << "'\n";
            return 2;
        }
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.instance->createEditor());
    if (editor == nullptr)
    {
        std::cerr << "qor-snapshot: the module has no editor\n";
        return 1;
    }

    // The hosted view draws into a native window of its own, so the editor goes on the desktop and
    // is later read back from the display. The 300 ms pump lets the window map and settle on a
    // size before any resize.
    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    qorhost::pumpMessages (300);

    if (width > 0)
    {
        // The view negotiates its own size; ask for the width and let its aspect ratio decide the height.
        const int height = juce::roundToInt (editor->getHeight() * (double) width / juce::jmax (1, editor->getWidth()));
        editor->setSize (width, height);
    }
    if (tone && hosted.instance->getTotalNumInputChannels() > 0)
    {
        // The instance is prepared again at the fixed rate before the tone is rendered through it
        // in 512-sample blocks.
        hosted.instance->prepareToPlay (48000.0, 512);
        qorhost::renderThrough (*hosted.instance, makeTone (toneDb), 512);
    }
    qorhost::pumpMessages (settle);

    auto* peer = editor->getPeer();
    // Without a peer there is nothing to read, so the image stays invalid and the run ends with
    // the display error below.
    const auto image = peer != nullptr ? grabWindow (*peer, editor->getWidth(), editor->getHeight()) : juce::Image();
    // The editor must go before its processor instance, so the two are released in this order.
    editor = nullptr;
    hosted.instance = nullptr;

    if (! image.isValid())
    {
        std::cerr << "qor-snapshot: could not read the window (is DISPLAY set?)\n";
        return 1;
    }

    return writePng (image, out) ? 0 : 1;
}
