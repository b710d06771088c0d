// The sound system's log lines as they land in the engine log file (code page 932, like this file's
// string literals): start-up with its device report, shutdown, no device, and a failed load.
#include <gtest/gtest.h>

#include <string>

#include "engine/sound/sound_internal.h"
#include "engine/system/log.h"
#include "engine/system/system_state.h"
#include "tests/sound/sound_test_util.h"

using namespace soundtest;

namespace {

// The log file's lines without their time prefixes and indent tabs.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line ending runs to the end of the text. start then passes the
        // size and the loop stops.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t colon = line.find(':');
        // The time prefix is cut only when nothing but digits stands before the first colon:
        // "1234:text" becomes "text", while a message with its own colon after other characters
        // stays whole.
        if (colon != std::string::npos && line.find_first_not_of("0123456789") == colon) line = line.substr(colon + 1);
        // If the line is empty or holds only tabs, the search gives npos and the erase leaves an
        // empty string.
        line.erase(0, line.find_first_not_of('\t'));
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Sends the engine log into a scratch directory made anew for each test, so that a test reads back
// only its own lines.
class SoundLogTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        // The directory and the switch must be set before LogFileCreate, which makes the file from
        // this state.
        LogState* log = GetLogState();
        std::snprintf(log->directory, sizeof(log->directory), "%s", dir.path.c_str());
        log->logOff = 0;
        LogFileCreate();
        g_System.info.processorCount = 1;
    }
    void TearDown() override {
        // The log state is global and outlives the fixture, so it must not go on naming this
        // test's directory.
        GetLogState()->directory[0] = 0;
        AudioSetBackend(AUDIO_BACKEND_SDL);
    }
    std::vector<std::string> Lines() { return LogLines(dir / "Log.txt"); }
};

TEST_F(SoundLogTest, StartupReportAndShutdown) {
    AudioSetBackend(AUDIO_BACKEND_MEMORY);
    ASSERT_EQ(SoundSystemStartup(), 0);
    // One failed load adds two lines, first from opening the file and then from the load as a
    // whole.
    EXPECT_EQ(LoadSoundFile("/no/such/sound.wav", 1, -1), -1);
    ASSERT_EQ(SoundSystemShutdown(), 0);
    // The complete log in order. An extra, missing or moved line anywhere between start-up and
    // shutdown fails the comparison.
    std::vector<std::string> expected = {
        "DirectSound の初期化を行います",
        "DirectSound インターフェースの取得を行います....  成功",
        "引き続きインターフェースの初期化処理...  成功",
        "DirectSound デバイスを列挙します",
        "モジュール名:         memory  ドライバ記述:default ",
        "最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz 総サウンドメモリ領域:0.00KB 空きサウンドメモリ領域:0.00KB ",
        "利用可能サンプリング精度",
        " プライマリ １６bit = OK  ８bit = OK  セカンダリ １６bit = OK  ８bit = OK ",
        "利用可能チャンネル",
        " プライマリ MONO = OK  STEREO = OK  セカンダリ MONO = OK  STEREO = OK ",
        "DirectSound の初期化は正常に終了しました",
        "右記のファイルのオープンに失敗しました：/no/such/sound.wav",
        "右記の音声ファイルのロードに失敗しました_1：/no/such/sound.wav",
        "DirectSound の終了処理は正常に終了しました",
    };
    EXPECT_EQ(Lines(), std::vector<std::string>(expected.begin(), expected.end()));
}

TEST_F(SoundLogTest, NoDevice) {
    AudioSetBackend(AUDIO_BACKEND_NONE);
    ASSERT_EQ(SoundSystemStartup(), -1);
    std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    // The attempt and its outcome share one line, so the failure text follows the announcement
    // directly.
    EXPECT_EQ(lines[1], "DirectSound インターフェースの取得を行います....  DirectSoundインターフェースの作成に失敗しました");
}

TEST_F(SoundLogTest, MusicThatCannotPlay) {
    AudioSetBackend(AUDIO_BACKEND_MEMORY);
    ASSERT_EQ(SoundSystemStartup(), 0);
    // A minimal MIDI file of 26 bytes: a 14-byte header chunk for one track, then a track that
    // holds only its end marker. Passing 10 bytes cuts it off inside the header.
    std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(LoadMusicMemory(midi.data(), 10), -1);
    EngineHandle music = LoadMusicMemory(midi.data(), (int32_t)midi.size());
    // Points the font lookup at a file that does not exist, so the failure comes when the music is
    // played and not when it is loaded.
    setenv("DAZAR_SOUNDFONT", "/no/such/font.sf2", 1);
    EXPECT_EQ(PlayMusicHandle(music, SOUND_PLAY_BACK), -1);
    unsetenv("DAZAR_SOUNDFONT");
    ASSERT_EQ(SoundSystemShutdown(), 0);
    std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    // Counted from the end, because shutdown writes the last line. Before it stand the missing
    // font and, earlier, the cut-off image.
    EXPECT_EQ(lines[lines.size() - 3], "MIDIデータの形式が不正です");
    EXPECT_EQ(lines[lines.size() - 2], "MIDI演奏用のサウンドフォントが見つかりませんでした");
}

}  // namespace
