#include "onvif/ProfileChoice.h"
#include "onvif/StreamUriRepair.h"

#include <gtest/gtest.h>

namespace onvif {
namespace {

std::vector<VideoProfile> Profiles(std::initializer_list<std::pair<int, int>> sizes)
{
    std::vector<VideoProfile> profiles;
    for (const auto& [width, height] : sizes) {
        VideoProfile profile;
        profile.token = std::to_string(profiles.size());
        profile.width = width;
        profile.height = height;
        profiles.push_back(profile);
    }
    return profiles;
}

TEST(ProfileChoice, LargestForMainNextLargestForSub)
{
    const struct {
        const char* what;
        std::vector<VideoProfile> profiles;
        int main;
        int sub;
    } cases[] = {
        {"none", {}, -1, -1},
        {"one plays both", Profiles({{1280, 720}}), 0, 0},
        {"camera order", Profiles({{1920, 1080}, {640, 360}}), 0, 1},
        {"smallest first", Profiles({{352, 288}, {2560, 1440}, {1280, 720}}), 1, 2},
        {"two of the main size", Profiles({{1920, 1080}, {1920, 1080}, {704, 576}}), 0, 2},
        {"all the same size", Profiles({{800, 600}, {800, 600}}), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseProfile(c.profiles, StreamKind::Main), c.main) << c.what;
        EXPECT_EQ(ChooseProfile(c.profiles, StreamKind::Sub), c.sub) << c.what;
    }
    for (const int stream : {0, 4, 2, 3})
        EXPECT_EQ(KindOfStream(stream), StreamKind::Main) << stream;
    for (const int stream : {1, 5})
        EXPECT_EQ(KindOfStream(stream), StreamKind::Sub) << stream;
}

TEST(StreamUriRepair, SelfNamedHostsAndTheWebPortAreMended)
{
    const struct {
        const char* uri;
        const char* repaired;
    } cases[] = {
        {"rtsp://192.0.2.10:554/Streaming/101", "rtsp://192.0.2.10:554/Streaming/101"},
        {"rtsp://0.0.0.0:554/live/main", "rtsp://192.0.2.10:554/live/main"},
        {"rtsp://127.0.0.1/h264?ch=1&subtype=0", "rtsp://192.0.2.10/h264?ch=1&subtype=0"},
        {"rtsp://localhost:8554/s", "rtsp://192.0.2.10:8554/s"},
        {"rtsp://[::1]:554/s", "rtsp://192.0.2.10:554/s"},
        {"rtsp://192.0.2.99:80/media", "rtsp://192.0.2.99:554/media"},
        {"rtsp://0.0.0.0:80/media", "rtsp://192.0.2.10:554/media"},
        {"http://127.0.0.1:80/snap.jpg", "http://192.0.2.10:80/snap.jpg"},
        {"rtsp://admin:pw@0.0.0.0/x", "rtsp://admin:pw@192.0.2.10/x"},
        {"not a uri", "not a uri"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepairStreamUri(c.uri, "192.0.2.10"), c.repaired) << c.uri;
}

TEST(StreamUriRepair, CredentialsComeOffAndGoOn)
{
    EXPECT_EQ(UriWithoutCredentials("rtsp://admin:p%40ss@192.0.2.10/x"), "rtsp://192.0.2.10/x");
    EXPECT_EQ(UriWithoutCredentials("rtsp://192.0.2.10/x"), "rtsp://192.0.2.10/x");
    EXPECT_EQ(UriWithoutCredentials("rtsp://a:secret@[bad/x"), "");
    EXPECT_EQ(UriWithCredentials("rtsp://192.0.2.10/x", "ad min", "p@ss:/"), "rtsp://ad%20min:p%40ss%3a%2f@192.0.2.10/x");
    EXPECT_EQ(UriWithCredentials("rtsp://192.0.2.10/x", "", "p"), "rtsp://192.0.2.10/x");
    EXPECT_TRUE(UriHasCredentials("rtsp://u:p@192.0.2.10/x"));
    EXPECT_FALSE(UriHasCredentials("rtsp://192.0.2.10/x@y"));
}

}  // namespace
}  // namespace onvif
