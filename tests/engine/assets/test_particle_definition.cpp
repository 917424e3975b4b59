/*
 * Writes particle settings as property lists, loads them and compares the resulting fields. Absent
 * keys take defaults silently, while wrong types and out-of-range numbers are replaced or clamped
 * and reported with the file name and key. Loading still succeeds in those cases; it gives nothing
 * when the file is missing, can't be parsed or has something other than a dictionary at the top.
 * The expected values fix the defaults, so changing one changes every effect that leaves the key
 * out.
 */
#include <gtest/gtest.h>

#include "assets/ParticleDefinition.h"
#include "engine/assets_test_support.h"

namespace stage {
namespace {

using testing::LogCapture;
using testing::plist;
using testing::TempResources;

// Compares channel by channel with float tolerance, so a failure names the channel that differs.
void expectColor(const Color4F& got, const Color4F& want) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.a, want.a);
}

class ParticleDefinitionTest : public ::testing::Test {
protected:
    TempResources res;
};

TEST_F(ParticleDefinitionTest, AnEmptyDictionaryTakesTheDocumentedDefaults) {
    res.write("particle/empty.plist", plist("<dict/>"));
    LogCapture log;
    const auto d = ParticleDefinition::load("particle/empty.plist");
    ASSERT_TRUE(d);
    // Leaving keys out is normal use and must not log, unlike a key that is present with a bad
    // value.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(d->texture, "");
    EXPECT_EQ(d->maxParticles, 100);
    EXPECT_FLOAT_EQ(d->duration, -1);
    // The default duration of -1 stands for an endless effect; the 0.5 in the next test is a
    // finite one.
    EXPECT_TRUE(d->forever());
    EXPECT_FLOAT_EQ(d->rate, 10);
    EXPECT_FLOAT_EQ(d->life, 1);
    EXPECT_FLOAT_EQ(d->lifeVar, 0);
    EXPECT_FLOAT_EQ(d->angle, 90);
    EXPECT_FLOAT_EQ(d->angleVar, 0);
    EXPECT_FLOAT_EQ(d->speed, 100);
    EXPECT_FLOAT_EQ(d->speedVar, 0);
    EXPECT_EQ(d->gravity, Vec2(0, 0));
    EXPECT_EQ(d->positionVar, Vec2(0, 0));
    EXPECT_FLOAT_EQ(d->startSize, 16);
    EXPECT_FLOAT_EQ(d->startSizeVar, 0);
    EXPECT_FLOAT_EQ(d->endSize, 16);
    expectColor(d->startColor, {1, 1, 1, 1});
    // White at both ends, with alpha going from 1 to 0, so by default a particle fades out.
    expectColor(d->endColor, {1, 1, 1, 0});
    EXPECT_FALSE(d->additive);
}

TEST_F(ParticleDefinitionTest, ReadsEveryKey) {
    // Each value differs from what the field would hold without its key, so a key that was ignored
    // would show up. The integers given for angle and positionVar check that whole numbers are
    // accepted where fractions are allowed.
    res.write("p.plist", plist(R"(<dict>
  <key>texture</key><string>steak.png</string>
  <key>maxParticles</key><integer>250</integer>
  <key>duration</key><real>0.5</real>
  <key>rate</key><real>300</real>
  <key>life</key><real>1.5</real>
  <key>lifeVar</key><real>0.25</real>
  <key>angle</key><integer>180</integer>
  <key>angleVar</key><real>12.5</real>
  <key>speed</key><real>-40</real>
  <key>speedVar</key><real>5</real>
  <key>gravity</key><array><real>0</real><real>-98</real></array>
  <key>positionVar</key><array><integer>3</integer><integer>4</integer></array>
  <key>startSize</key><real>30</real>
  <key>startSizeVar</key><real>2</real>
  <key>endSize</key><real>0</real>
  <key>startColor</key><array><real>1</real><real>0.5</real><real>0.25</real><real>1</real></array>
  <key>endColor</key><array><real>0</real><real>0</real><real>1</real><real>0.5</real></array>
  <key>additive</key><true/>
</dict>)"));
    const auto d = ParticleDefinition::load("p.plist");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->texture, "steak.png");
    EXPECT_EQ(d->maxParticles, 250);
    EXPECT_FLOAT_EQ(d->duration, 0.5f);
    EXPECT_FALSE(d->forever());
    EXPECT_FLOAT_EQ(d->rate, 300);
    EXPECT_FLOAT_EQ(d->life, 1.5f);
    EXPECT_FLOAT_EQ(d->lifeVar, 0.25f);
    EXPECT_FLOAT_EQ(d->angle, 180);
    EXPECT_FLOAT_EQ(d->angleVar, 12.5f);
    // A negative speed is kept as given, whereas a negative life is raised to 0 in the next test.
    EXPECT_FLOAT_EQ(d->speed, -40);
    EXPECT_FLOAT_EQ(d->speedVar, 5);
    EXPECT_EQ(d->gravity, Vec2(0, -98));
    EXPECT_EQ(d->positionVar, Vec2(3, 4));
    EXPECT_FLOAT_EQ(d->startSize, 30);
    EXPECT_FLOAT_EQ(d->startSizeVar, 2);
    // An explicit 0 has to be kept and not mistaken for an absent key, which would give the
    // startSize of 30.
    EXPECT_FLOAT_EQ(d->endSize, 0);
    expectColor(d->startColor, {1, 0.5f, 0.25f, 1});
    expectColor(d->endColor, {0, 0, 1, 0.5f});
    EXPECT_TRUE(d->additive);
}

TEST_F(ParticleDefinitionTest, BadValuesFallBackOrClampWithALogLine) {
    res.write("bad.plist", plist(R"(<dict>
  <key>maxParticles</key><integer>0</integer>
  <key>rate</key><string>many</string>
  <key>life</key><real>-2</real>
  <key>gravity</key><array><real>1</real></array>
  <key>startSize</key><real>24</real>
  <key>startColor</key><array><real>2</real><real>-1</real><real>0.5</real></array>
  <key>endColor</key><string>red</string>
  <key>texture</key><integer>3</integer>
</dict>)"));
    LogCapture log;
    const auto d = ParticleDefinition::load("bad.plist");
    ASSERT_TRUE(d);
    // Numbers out of range are clamped: 0 particles become 1 here, and a life of -2 becomes 0
    // below. A value of the wrong kind, such as the text given for rate, is dropped for the
    // default.
    EXPECT_EQ(d->maxParticles, 1);
    EXPECT_FLOAT_EQ(d->rate, 10);
    EXPECT_FLOAT_EQ(d->life, 0);
    // One number is too few for a vector, so the whole value falls back instead of filling in the
    // missing half.
    EXPECT_EQ(d->gravity, Vec2(0, 0));
    EXPECT_FLOAT_EQ(d->endSize, 24);  // follows startSize when absent
    // Three components are accepted and alpha is then 1. Each channel is limited to 0 to 1, so 2
    // becomes 1 and -1 becomes 0.
    expectColor(d->startColor, {1, 0, 0.5f, 1});
    expectColor(d->endColor, {1, 1, 1, 0});
    EXPECT_EQ(d->texture, "");
    // Lists the keys with bad values; startSize is left out because its 24 is valid.
    for (const char* key :
         {"maxParticles", "rate", "life", "gravity", "startColor", "endColor", "texture"}) {
        SCOPED_TRACE(key);
        EXPECT_GE(log.count({"bad.plist", key}), 1u);
    }
}

TEST_F(ParticleDefinitionTest, AFileThatIsNotADictionaryGivesNothing) {
    res.write("array.plist", plist("<array><integer>1</integer></array>"));
    res.write("broken.plist", "<plist><dict><key>rate</key>");
    for (const char* name : {"array.plist", "broken.plist", "missing.plist"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so a line logged for one file can't satisfy the check for
        // the next.
        LogCapture log;
        EXPECT_FALSE(ParticleDefinition::load(name));
        EXPECT_GE(log.count({name}), 1u);
    }
}

}  // namespace
}  // namespace stage
