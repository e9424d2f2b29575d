/*
 * Fetches, shows and replaces one square picture. Picking an id resets the picture to a plain
 * colour and starts a request; the answers arrive later in changeListenerCallback, where user
 * information yields a picture address, and then either a file already on disk or a finished
 * download supplies the pixels. shownId and producer together say whose picture is wanted, and
 * requestedPicture names the local file that a download may deliver. A click on the signed-in
 * user's own square opens a chooser, and its result runs through setImage into the stored file and
 * the upload.
 */
#include "ui/account/UserImageBox.h"

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "ui/browser/ImageCheck.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier profileImageId { "profile_image" };

// One launcher shared by all boxes of the process. While it is empty, launch opens the real
// chooser.
UserImageBox::ChooserLauncher& chooserLauncher()
{
    static UserImageBox::ChooserLauncher launcher;
    return launcher;
}

// Returns at once; done runs later, so the chooser has to outlive this call, which is why the box
// keeps it in a member. Folders can be chosen too, but setImage turns them away because
// existsAsFile is false for them.
void launch(juce::FileChooser& chooser, std::function<void(const juce::File&)> done)
{
    if (auto& replaced = chooserLauncher())
    {
        replaced(chooser, std::move(done));
        return;
    }
    chooser.launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::canSelectDirectories,
                        [done = std::move(done)](const juce::FileChooser& fc) { done(fc.getResult()); });
}

bool hasImageExtension(const juce::File& file) { return file.hasFileExtension(".jpg;.jpeg;.png"); }

bool addressIs(const API_Adaptor::Response& answer, const char* path)
{
    // toString(false) leaves out the query parameters, so the path is really the end of the text.
    return answer.url.toString(false).endsWith(path);
}
} // namespace

UserImageBox::ChooserLauncher UserImageBox::setChooserLauncher(ChooserLauncher launcher)
{
    // The old launcher is handed back so that a caller can reinstate it afterwards.
    auto previous = std::move(chooserLauncher());
    chooserLauncher() = std::move(launcher);
    return previous;
}

UserImageBox::UserImageBox(int)
    : image(juce::Image::RGB, 200, 200, true), profileFile(settingsDir().getChildFile(profileFileName)),
      userData(sharedData->getUserData())
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    api.addChangeListener(this);
    // An id of -1 means nobody is signed in, and the box then starts without a request. Otherwise
    // shownId is set here already, so a later setUserToDisplay with the same id returns early.
    if (const auto id = sharedData->getUserId(); id != -1)
    {
        shownId = id;
        clearImage(juce::Colours::darkgrey);
        api.getUserInfo(id, false);
    }
    userData.addListener(this);
}

UserImageBox::~UserImageBox()
{
    userData.removeListener(this);
    api.removeChangeListener(this);
}

void UserImageBox::clearImage(juce::Colour colour)
{
    // A new image instead of clearing the old one: juce::Image is a handle to shared pixels, so
    // clearing in place would also wipe any copy held elsewhere. The new pixels start
    // uninitialised and are filled at once.
    image = juce::Image(juce::Image::RGB, 200, 200, false);
    image.clear(image.getBounds(), colour);
}

void UserImageBox::setUserToDisplay(int id)
{
    // Ids of users and producers are separate: going from producer 5 to user 5 still reloads,
    // while asking for user 5 twice sends one request.
    if (id == shownId && ! producer)
        return;
    shownId = id;
    producer = false;
    clearImage(juce::Colours::darkgrey);
    api.getUserInfo(id, false);
    repaint();
}

void UserImageBox::set_MR_ProducerToDisplay(int id)
{
    if (id == shownId && producer)
        return;
    shownId = id;
    producer = true;
    clearImage(juce::Colours::transparentBlack);
    // A producer's picture is asked for directly, without an information answer first. The
    // expected local file is noted before the request so that takeDownload can recognise it even
    // without an image extension.
    requestedPicture = getLocalFileForDownload(
        juce::URL(ServiceAddress::endpoint("producer/get_producer_image/")).withParameter("id", juce::String(id)));
    api.getProducerImage(id);
    repaint();
}

// A missing or undecodable file leaves the current picture in place.
void UserImageBox::readProfileImage()
{
    if (profileFile.existsAsFile())
        if (auto stored = ImageCheck::loadBounded(profileFile); stored.isValid())
            image = stored;
}

void UserImageBox::writeProfileImage() { writeStoredPicture(image); }

bool UserImageBox::writeStoredPicture(const juce::Image& picture)
{
    // The name's extension picks the encoder, so changing profileFileName also changes the format
    // written.
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension(profileFile);
    if (format == nullptr || ! picture.isValid() || ! profileFile.getParentDirectory().createDirectory())
        return false;

    // Written beside the old picture and moved over it only when whole, so a failed write keeps it.
    juce::TemporaryFile temporary(profileFile);
    {
        // The inner block closes the stream before the move, since Windows does not replace a file
        // with one that is still open. On an early return the destructor of temporary deletes the
        // partial file.
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk() || ! format->writeImageToStream(picture, out))
            return false;
        // Buffered bytes reach the disk only here, so the status is read after the flush to catch
        // a full disk.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void UserImageBox::setImage(juce::File file)
{
    if (file == juce::File())
        return;
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension(file);
    if (format == nullptr || ! file.existsAsFile())
        return;
    juce::FileInputStream in(file);
    if (! in.openedOk())
        return;
    const auto picked = format->decodeImage(in);
    if (! picked.isValid())
        return;

    // The shorter side sets the square and the surplus is split evenly: 300 by 200 gives side 200
    // at offset (50, 0).
    const auto side = juce::jmin(picked.getWidth(), picked.getHeight());
    const auto square = picked.getClippedImage(
        { (picked.getWidth() - side) / 2, (picked.getHeight() - side) / 2, side, side });
    image = square.rescaled(storedSide, storedSide, juce::Graphics::mediumResamplingQuality);

    // The upload sends the file, not the image in memory, so it waits for a successful write;
    // otherwise the previous picture would go out. The box shows the new picture either way.
    if (writeStoredPicture(image))
        api.uploadProfileImage(profileFile);
    repaint();
}

void UserImageBox::mouseDown(const juce::MouseEvent&)
{
    const int ownId = userData.getProperty(MySharedData::userIdId, 0);
    // The test for -1 stands apart because a signed-out user id of -1 would otherwise match an
    // empty box.
    if (shownId == -1 || producer || ownId != shownId)
        return;

    chooser = std::make_unique<juce::FileChooser>("Set Profile Image", juce::File(), "*.jpg, *.jpeg, *.png", true);
    // The box may be deleted while the chooser is open; the weak reference then turns null and the
    // choice is dropped.
    juce::WeakReference<UserImageBox> weak(this);
    launch(*chooser, [weak](const juce::File& chosen) {
        if (auto* self = weak.get())
            self->setImage(chosen);
    });
}

void UserImageBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &api)
    {
        repaint();
        return;
    }
    for (const auto& answer : api.getRecentResponsesNewestFirst())
    {
        // Information answers are not removed here, so a later change may read them again; by then
        // a finished download is found on disk. Download answers carry a "file" address and are
        // removed once taken.
        if (addressIs(answer, "registration/get_user_info/"))
            takeUserInfo(answer.tree);
        else if (answer.url.toString(false).startsWith("file") && takeDownload(answer))
            api.removeResponse(answer);
    }
    repaint();
}

void UserImageBox::takeUserInfo(const juce::ValueTree& info)
{
    const auto address = info[profileImageId].toString();
    if (address.isEmpty())
        return;
    const auto local = getLocalFileForDownload(juce::URL(address));
    if (local.existsAsFile())
    {
        if (auto picture = ImageCheck::loadBounded(local); picture.isValid())
            image = picture;
    }
    else if (juce::URL::isProbablyAWebsiteURL(address))
    {
        requestedPicture = local;
        api.download(juce::URL(address));
    }
}

// True means the answer was a picture and is done with, even if decoding failed, so that a broken
// file is not tried at every change.
bool UserImageBox::takeDownload(const API_Adaptor::Response& answer)
{
    const juce::File file(answer.text);
    if (! hasImageExtension(file) && file != requestedPicture)
        return false;
    if (auto picture = ImageCheck::loadBounded(file); picture.isValid())
        image = picture;
    return true;
}

void UserImageBox::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colours::black.withAlpha(0.7f));

    // The image is valid from the constructor on, so shownId decides: with -1 the prompt is drawn
    // even after readProfileImage has loaded a picture.
    if (shownId != -1 && image.isValid())
    {
        g.drawImageWithin(image, 0, 0, w, h, juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.setFont(13.0f);
        g.drawText("add image", getLocalBounds(), juce::Justification::centred, true);
    }

    if (w < 8 || h < 8)
        return;
    auto top = findColour(StyleSheet::raisedColorId);
    top = top.withBrightness(top.getBrightness() * 0.5f);
    // The hue shifts slightly with the width: 150 pixels turn it by 0.01 of the colour circle.
    auto bottom = findColour(StyleSheet::panelColorId).withRotatedHue((float) w / 15000.0f);
    const auto brighten = [](juce::Colour c, float f) { return c.withBrightness(c.getBrightness() * f); };
    if (isMouseOverOrDragging())
    {
        top = brighten(top, 1.2f);
        bottom = brighten(bottom, 1.25f);
    }
    // Hover and focus multiply: with both, the top edge has 0.5 * 1.2 * 1.4 = 0.84 of the palette
    // brightness.
    if (hasKeyboardFocus(true))
    {
        bottom = brighten(bottom, 1.5f);
        top = brighten(top, 1.4f);
    }
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.drawRect(getLocalBounds(), 2);
}
