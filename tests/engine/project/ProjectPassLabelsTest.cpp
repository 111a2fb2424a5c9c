// Automatic pass labels in a project: stored with the model that gave them,
// replaced by the next run, beside manual labels that no run touches; the
// summary per automatic species; projects of the schema before them upgraded.
#include "project/Project.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vestest::TempDir;

RecordingRow recording(const std::string& path, const std::string& night)
{
    RecordingRow r;
    r.path = path;
    r.hash = "00";
    r.rate = 384000;
    r.channels = 1;
    r.startTime = night + " 22:00:00.000";
    r.startSource = "name";
    r.night = night;
    r.site = "S";
    return r;
}

// Calls of 3 ms every `intervalMs`, numbered from 1.
std::vector<CallMeasures> calls(int n, double firstMs, double intervalMs)
{
    std::vector<CallMeasures> out;
    for (int i = 0; i < n; ++i) {
        CallMeasures c;
        c.call = i + 1;
        c.startMs = firstMs + i * intervalMs;
        c.durationMs = 3;
        c.endMs = c.startMs + 3;
        out.push_back(c);
    }
    return out;
}

struct Labelled {
    std::vector<AutoCallLabel> calls;
    std::vector<AutoPassLabel> passes;
};

// Every call of the recording labelled `callLabel`, and passes of `perPass`
// calls labelled in turn from `passLabels`.
Labelled labelsFor(Project& p, std::int64_t rec, const std::string& callLabel, int perPass,
                   const std::vector<std::string>& passLabels)
{
    Labelled out;
    std::vector<CallMeasures> cs;
    forEachRecordingCallsWithLabels(p, [&](const RecordingRow& row, const std::vector<CallMeasures>& list,
                                           const std::vector<CallIdentity>& ids) {
        if (row.id != rec)
            return;
        cs = list;
        for (const CallIdentity& id : ids)
            out.calls.push_back({id.id, callLabel, 0.9});
    });
    for (std::size_t first = 0, k = 0; first < cs.size(); first += static_cast<std::size_t>(perPass), ++k) {
        const std::size_t last = std::min(cs.size(), first + static_cast<std::size_t>(perPass)) - 1;
        AutoPassLabel a;
        a.firstNumber = cs[first].call;
        a.lastNumber = cs[last].call;
        a.startMs = cs[first].startMs;
        a.endMs = cs[last].endMs;
        a.calls = static_cast<int>(last - first + 1);
        a.label = passLabels[k % passLabels.size()];
        a.probability = 0.5 + 0.1 * static_cast<double>(k);
        out.passes.push_back(a);
    }
    return out;
}

std::map<std::string, SummaryRow> autoSummary(Project& p)
{
    std::map<std::string, SummaryRow> out;
    p.summary({SummaryKey::AutoSpecies}, Project::kStoredPassGapMs,
              [&](const SummaryRow& r) { out[r.keys[0]] = r; });
    return out;
}

class PassLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = Project::create(file);
        a = p->putRecording(recording("a.wav", "2026-06-01"));
        b = p->putRecording(recording("b.wav", "2026-06-02"));
        // a: two passes of 4 calls (a 2 s gap between them); b: one of 5.
        std::vector<CallMeasures> ca = calls(4, 100, 80), later = calls(4, 2500, 80);
        for (std::size_t i = 0; i < later.size(); ++i)
            later[i].call = static_cast<int>(5 + i), ca.push_back(later[i]);
        p->storeCalls(a, "k", 0, ca);
        p->storeCalls(b, "k", 0, calls(5, 50, 90));
    }
    TempDir dir;
    const std::string file = dir.file("season.vproj");
    std::unique_ptr<Project> p;
    std::int64_t a = 0, b = 0;
    const ClassifierIdentity m1{"bats.vcls", "0badcafe", 2}, m2{"bats.vcls", "12345678", 2};
};

TEST_F(PassLabels, StoredPassLabelsComeBackWithTheirModelAndAreCountedPerAutomaticSpecies)
{
    Labelled la = labelsFor(*p, a, "Pipistrellus", 4, {"Pipistrellus", "No ID"});
    storeAutoLabels(*p, a, la.calls, la.passes, m1);
    Labelled lb = labelsFor(*p, b, "Myotis", 5, {"Myotis"});
    storeAutoLabels(*p, b, lb.calls, lb.passes, m1);
    p.reset();
    p = Project::open(file);

    const std::vector<AutoPassLabel> back = autoPassLabels(*p, a);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].firstNumber, 1);
    EXPECT_EQ(back[0].lastNumber, 4);
    EXPECT_EQ(back[1].firstNumber, 5);
    EXPECT_EQ(back[1].calls, 4);
    EXPECT_EQ(back[0].label, "Pipistrellus");
    EXPECT_EQ(back[1].label, "No ID");
    EXPECT_DOUBLE_EQ(back[1].probability, 0.6);
    EXPECT_DOUBLE_EQ(back[1].endMs, 2500 + 3 * 80 + 3);
    EXPECT_EQ(back[0].model.name, "bats.vcls");
    EXPECT_EQ(back[0].model.checksum, "0badcafe");
    EXPECT_EQ(back[0].model.format, 2);

    const auto s = autoSummary(*p);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.at("Pipistrellus").passes, 1);
    EXPECT_EQ(s.at("Pipistrellus").calls, 4);
    EXPECT_EQ(s.at("No ID").passes, 1);
    EXPECT_EQ(s.at("Myotis").files, 1);
    EXPECT_EQ(s.at("Myotis").calls, 5);

    // The review's pass shows the stored pass that holds its calls.
    const auto pass = review::passAt(*p, a, 6, Project::kStoredPassGapMs);
    ASSERT_TRUE(pass && pass->autoPass);
    EXPECT_EQ(pass->autoPass->label, "No ID");
    EXPECT_EQ(pass->autoPass->model.checksum, "0badcafe");
    // A pass gap so wide that the review joins both: the stored pass with
    // more of its calls (here a tie: the first).
    const auto wide = review::passAt(*p, a, 1, 10000);
    ASSERT_TRUE(wide && wide->autoPass);
    EXPECT_EQ(wide->calls.size(), 8u);
    EXPECT_EQ(wide->autoPass->label, "Pipistrellus");
}

TEST_F(PassLabels, ARunAgainReplacesTheAutomaticLabelsAndLeavesManualOnesAlone)
{
    Labelled first = labelsFor(*p, a, "Pipistrellus", 4, {"Pipistrellus"});
    storeAutoLabels(*p, a, first.calls, first.passes, m1);
    // A person vets the first call.
    const std::int64_t vettedCall = p->callId(a, 1);
    p->setManualLabel(vettedCall, "Nyctalus", "ann", "2026-06-03T08:00:00Z");

    // The next model sees the recording as one pass of another species.
    Labelled second = labelsFor(*p, a, "Myotis", 8, {"Myotis"});
    storeAutoLabels(*p, a, second.calls, second.passes, m2);
    const std::vector<AutoPassLabel> back = autoPassLabels(*p, a);
    ASSERT_EQ(back.size(), 1u) << "the earlier run's passes are gone";
    EXPECT_EQ(back[0].label, "Myotis");
    EXPECT_EQ(back[0].model.checksum, "12345678");

    const auto pass = review::passAt(*p, a, 1, Project::kStoredPassGapMs);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->calls[0].manualLabel, "Nyctalus");
    EXPECT_EQ(pass->calls[0].vettedBy, "ann");
    EXPECT_EQ(pass->calls[0].autoLabel, "Myotis");
    EXPECT_EQ(pass->calls[1].autoLabel, "Myotis");
    // The manual label still counts over the automatic one for the calls' species.
    std::map<std::string, std::int64_t> callsOf;
    p->summary({SummaryKey::Species}, Project::kStoredPassGapMs,
               [&](const SummaryRow& r) { callsOf[r.keys[0]] = r.calls; });
    EXPECT_EQ(callsOf["Nyctalus"], 1);
    EXPECT_EQ(callsOf["Myotis"], 7);
    EXPECT_EQ(autoSummary(*p).at("Myotis").passes, 1);

    // Calls found again make the pass labels void: their passes may differ.
    p->storeCalls(a, "k2", 0, calls(3, 100, 80));
    EXPECT_TRUE(autoPassLabels(*p, a).empty());
    EXPECT_FALSE(autoSummary(*p).count("Myotis"));
    EXPECT_THROW(p->summary({SummaryKey::Species, SummaryKey::AutoSpecies}, 1000, [](const SummaryRow&) {}),
                 ProjectError);
}

TEST_F(PassLabels, AProjectOfTheSchemaBeforeIsUpgradedWhenOpenedAndKeepsEverything)
{
    const std::int64_t vettedCall = p->callId(b, 2);
    p->setManualLabel(vettedCall, "Eptesicus", "ann", "2026-06-03T08:00:00Z");
    // What a project of schema 1 is: the same without the pass labels.
    p->db().exec("DROP TABLE pass_labels; DROP TABLE classifier_models; PRAGMA user_version = 1");
    p.reset();

    p = Project::open(file);
    EXPECT_EQ(p->schemaVersion(), 2);
    EXPECT_EQ(p->status().calls, 13);
    EXPECT_EQ(p->status().vetted, 1);
    EXPECT_TRUE(autoPassLabels(*p, a).empty());
    EXPECT_TRUE(autoSummary(*p).empty());
    Labelled la = labelsFor(*p, b, "Myotis", 5, {"Myotis"});
    storeAutoLabels(*p, b, la.calls, la.passes, m1);
    EXPECT_EQ(autoPassLabels(*p, b).size(), 1u);
    const auto pass = review::passAt(*p, b, 2, Project::kStoredPassGapMs);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->calls[1].manualLabel, "Eptesicus");
}

}  // namespace
