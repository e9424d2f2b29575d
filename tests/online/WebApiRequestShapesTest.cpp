// What each operation puts on the wire: path, fields in order, the fields left out and the file parts.
#include "WebApiFixture.h"

#include "framework/util/Folders.h"

using Reply = LoopbackWebService::Reply;

namespace
{
// Starts from the default search and changes only what a case is about, so the expected fields
// also show which defaults are sent.
SearchParameters searchWith(const std::function<void(SearchParameters&)>& change)
{
    SearchParameters search;
    change(search);
    return search;
}

// One operation and the request it must lead to. The call also gets the user tree, so that it can
// set an e-mail or id before the operation reads it.
struct Shape
{
    const char* what;
    std::function<void(API_Adaptor&, juce::ValueTree& user)> call;
    juce::String path; // empty: nothing may be sent
    juce::StringArray fields;
};
} // namespace

using WebApiRequests = WebApiTest;

// Cases are often paired, so that two operations that look alike but treat an empty e-mail, a
// prefix or a limit differently stand side by side. Changing one to match the other breaks its
// case.
TEST_F(WebApiRequests, EachOperationSendsItsFieldsInOrderAndLeavesOutThoseWhoseConditionFails)
{
    const auto placeholder = ServiceAddress::getPlaceholderEmail();
    const std::vector<Shape> shapes {
        { "default preset search",
          [](auto& c, auto&) { c.searchForPresets(SearchParameters()); },
          "presets/get_presets/",
          { "product_name=", "user_email=", "page=1" } },
        { "preset search with every filter",
          [](auto& c, auto& u) {
              u.setProperty("email", "a@b.c", nullptr);
              c.searchForPresets(searchWith([](auto& s) {
                  // A search sends the product name as it is. The look-ups further down that drop
                  // the prefix would send "Deck".
                  s.productName = "QV Deck";
                  s.packId = 4;
                  s.searchText = "warm";
                  s.ownedOnly = true;
                  s.page = 2;
              }));
          },
          "presets/get_presets/",
          { "product_name=QV Deck", "user_email=a@b.c", "page=2", "pack_id=4", "search=warm", "owned_only=1" } },
        { "preset-pack search always sends search",
          [](auto& c, auto&) { c.searchPresetPacks(SearchParameters()); },
          "presets/search_packs/",
          { "search=", "product_name=", "page=1" } },
        { "clip search by pack name",
          [](auto& c, auto&) { c.searchAudio(searchWith([](auto& s) { s.packName = "P"; })); },
          "audioclip/search_audio/",
          { "search=", "pack_name=P", "page=1" } },
        { "clip search by pack id drops the name",
          [](auto& c, auto&) {
              // With both set, only pack_id is sent. The case before shows that the name goes out
              // when there is no id.
              c.searchAudio(searchWith([](auto& s) {
                  s.packId = 12;
                  s.packName = "P";
              }));
          },
          "audioclip/search_audio/",
          { "search=", "pack_id=12", "page=1" } },
        { "clip search drops a low bound of 70",
          [](auto& c, auto&) { c.searchAudio(searchWith([](auto& s) { s.bpmLow = 70.0f; })); },
          "audioclip/search_audio/",
          { "search=", "page=1" } },
        { "clip-pack search sends it",
          [](auto& c, auto&) { c.searchPacks(searchWith([](auto& s) { s.bpmLow = 70.0f; })); },
          "clip/search_packs/",
          { "search=", "searchPlatform=", "page=1", "bpm_low=70" } },
        { "clip search without pages, with artist id and filters",
          [](auto& c, auto& u) {
              u.setProperty("email", "a@b.c", nullptr);
              c.searchAudio(searchWith([](auto& s) {
                  // Zero pages leaves the page field out altogether.
                  s.numPages = 0;
                  // The id takes the artist field from the name, so artist=7 is sent and "Someone"
                  // is not.
                  s.artistId = 7;
                  s.artist = "Someone";
                  // A low bound of 80 is sent, while the 70 tried earlier is dropped by this
                  // search but kept by the clip-pack search.
                  s.bpmLow = 80.0f;
                  s.bpmHigh = 85.0f;
                  s.type = "loop";
                  s.genre = "funk";
              }));
          },
          "audioclip/search_audio/",
          { "search=", "bpm_low=80", "bpm_high=85", "artist=7", "type=loop", "genre=funk", "email=a@b.c" } },
        { "preset by name with the placeholder e-mail",
          [placeholder](auto& c, auto& u) {
              // The placeholder counts as having no e-mail, so user_email is missing here but
              // present in the next case, which uses a real one.
              u.setProperty("email", placeholder, nullptr);
              c.getPreset("QV Deck", "Warm", true);
          },
          "presets/get_preset/",
          { "preset_name=Warm", "product_name=QV Deck" } },
        { "preset by id with a real e-mail",
          [](auto& c, auto& u) {
              u.setProperty("email", "a@b.c", nullptr);
              c.getPreset(9, false);
          },
          "presets/get_preset/",
          { "preset_id=9", "user_email=a@b.c" } },
        { "online presets strip the prefix",
          [](auto& c, auto&) { c.checkOnlineForPresets("QV Deck"); },
          "presets/get_presets/",
          { "product_name=Deck", "page=1" } },
        { "pack list strips it",
          [](auto& c, auto&) { c.getPackList("QV Deck", true); },
          "presets/list_packs/",
          { "product=Deck" } },
        { "pack query keeps it",
          [](auto& c, auto&) { c.getPresetPackInfo("QV Deck", "Core"); },
          "presets/get_pack/",
          { "product_name=QV Deck", "pack_name=Core" } },
        { "filtered preset list skips empty values",
          [](auto& c, auto&) {
              // The tree's properties become fields under their own names. The empty tags value is
              // skipped, yet user_email is sent even when empty, and no page is added.
              juce::ValueTree filter("f");
              filter.setProperty("tags", "", nullptr).setProperty("pack", "Core", nullptr);
              c.searchForPresets("QV Deck", filter);
          },
          "presets/get_presets/",
          { "product_name=QV Deck", "user_email=", "pack=Core" } },
        { "profile fields of empty text",
          [](auto& c, auto&) {
              // Both values are empty and left out, but the request still goes out with user_email
              // alone.
              juce::ValueTree fields("f");
              fields.setProperty("name", "", nullptr).setProperty("bio", "", nullptr);
              c.setUserInfo(fields);
          },
          "registration/set_user_info/",
          { "user_email=" } },
        { "preset update skips only the exact state",
          [](auto& c, auto&) {
              // The comparison is case-sensitive here: "state" is skipped and "State" is sent. A
              // preset upload differs, as it leaves out "State" too.
              juce::ValueTree d("d");
              d.setProperty("State", "s", nullptr).setProperty("state", "x", nullptr).setProperty("Owned", 1, nullptr);
              c.updatePreset(3, d, true);
          },
          "presets/update/",
          { "preset_id=3", "State=s" } },
        { "file name reduced to the allowed characters",
          [](auto& c, auto&) { c.getClipInfoForFilename("a*b?.wav", true, ""); },
          "clip/get_audio_info/",
          { "filename=ab.wav" } },
        { "an empty e-mail is sent by the file-name look-up",
          [](auto& c, auto& u) {
              // The property is present but empty, which is not the same as missing: the case
              // before has no e-mail property and sends no email field.
              u.setProperty("email", "", nullptr);
              c.getClipInfoForFilename("x.wav", true, "Drums");
          },
          "clip/get_audio_info/",
          { "pack=Drums", "email=", "filename=x.wav" } },
        { "and by the download by id",
          [](auto& c, auto& u) {
              u.setProperty("email", "", nullptr);
              c.downloadAudio(5, "Drums", true);
          },
          "clip/get_audio_info/",
          { "id=5", "email=", "pack=Drums", "owned=1" } },
        { "but not by the look-up by id",
          [](auto& c, auto& u) {
              // The same empty e-mail is left out by this look-up, unlike the two cases before it.
              u.setProperty("email", "", nullptr);
              c.getClipInfo(5, true, true);
          },
          "clip/get_audio_info/",
          { "id=5", "owned=1" } },
        { "nor by the download by name",
          [](auto& c, auto& u) {
              u.setProperty("email", "", nullptr);
              c.downloadAudio("x.wav", "");
          },
          "clip/get_audio_info/",
          { "file=x.wav" } },
        { "user info by id 0", [](auto& c, auto&) { EXPECT_FALSE(c.getUserInfo(0, true).isValid()); }, {}, {} },
        { "user info by id -1 queued",
          [](auto& c, auto&) { EXPECT_FALSE(c.getUserInfo(-1, false).isValid()); },
          {},
          {} },
        { "clip info by id 0",
          [](auto& c, auto&) { EXPECT_FALSE(c.getClipInfo(0, true, false).tree.isValid()); },
          {},
          {} },
        { "clip purchase of -1",
          [](auto& c, auto& u) {
              // The user is signed in so that the clip id of -1 is the only reason to send
              // nothing.
              u.setProperty("id", 3, nullptr);
              c.purchaseAudioClip(-1);
          },
          {},
          {} },
        { "empty file names",
          [](auto& c, auto&) {
              // Two operations share this case, and neither may send anything for an empty name.
              EXPECT_FALSE(c.getClipInfoForFilename("", true, "").tree.isValid());
              c.downloadAudio("", "");
          },
          {},
          {} },
    };

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        // Every shape starts with no properties at all, so an e-mail set by an earlier shape
        // cannot add a field to a later one.
        user.removeAllProperties(nullptr);
        const auto requests = requestsOf([&] { shape.call(*client, user); });
        // For calls that must be refused, the check is that the service saw no request of any
        // kind.
        if (shape.path.isEmpty())
        {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, shape.path);
        // Comparing the whole joined list catches an extra, a missing or a reordered field, not
        // just a wrong value.
        EXPECT_EQ(fieldsOf(requests[0]), joined(shape.fields));
    }
}

TEST_F(WebApiRequests, APresetUploadSendsItsDescriptionThenTheFileAsTxtAndSkipsStateOwnedAndAMissingAsset)
{
    const auto file = folders.getRoot().getChildFile("Warm.fx");
    ASSERT_TRUE(file.replaceWithText("<Preset/>"));
    signIn(3, "a@b.c");

    juce::ValueTree description("preset");
    // State and OWNED are skipped whatever their case, and tags because it is empty, which leaves
    // name and pack in the order they were set.
    description.setProperty("name", "Warm", nullptr)
        .setProperty("State", "big", nullptr)
        .setProperty("OWNED", true, nullptr)
        .setProperty("tags", "", nullptr)
        .setProperty("pack", "Core", nullptr);
    description.appendChild(juce::ValueTree("asset").setProperty("id", -1, nullptr), nullptr);

    // An asset id of -1 means there is none, so the field appears in the second round only.
    for (const int assetId : { -1, 41 })
    {
        SCOPED_TRACE(assetId);
        // Copies of a ValueTree share the same node, so setting the id on the returned child
        // changes the description itself.
        description.getChildWithName("asset").setProperty("id", assetId, nullptr);
        const auto requests = requestsOf([&] { client->uploadPreset(description, file, true); });
        ASSERT_EQ(requests.size(), 1u);
        juce::StringArray expected { "name=Warm", "pack=Core" };
        if (assetId != -1)
            expected.add("asset_id=41");
        // The e-mail follows the description's own fields, and the asset id when there is one.
        expected.add("user_email=a@b.c");
        EXPECT_EQ(fieldsOf(requests[0]), joined(expected));
        ASSERT_EQ(requests[0].files.size(), 1u);
        EXPECT_EQ(requests[0].files[0].name, "preset_file");
        // The content type is the bare word txt, whatever the file's .fx extension.
        EXPECT_EQ(requests[0].files[0].contentType, "txt");
        EXPECT_EQ(requests[0].files[0].data.toString(), "<Preset/>");
    }
}

TEST_F(WebApiRequests, APresetDownloadDropsTheProductPrefixInItsFieldsAndItsFolder)
{
    service.setReply("presets/download_preset/", Reply::text("<Preset/>"));
    // The name warm_pad becomes "Warm Pad" and the product "QV Deck" becomes "Deck". The pack is
    // not sent to the service; it only names the folder.
    const auto requests = requestsOf([&] { client->downloadPreset("warm_pad", "QV Deck", "Core"); });
    ASSERT_EQ(requests.size(), 1u);
    // This operation is a GET, unlike the POST requests in the table of shapes.
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(fieldsOf(requests[0]), joined(juce::StringArray({ "preset_name=Warm Pad", "product_name=Deck" })));
    // The file lands under product, then pack, using the same cleaned-up names as the request.
    EXPECT_TRUE(presetDir().getChildFile("Deck/Core/Warm Pad.fx").existsAsFile());
}
