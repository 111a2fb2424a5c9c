// The species classifier's reads of a project (declared in their own block
// at the end of Project.h).
#include "project/Project.h"

void forEachRecordingCallsWithLabels(
    Project& project,
    const std::function<void(const RecordingRow&, const std::vector<CallMeasures>&, const std::vector<CallIdentity>&)>&
        fn)
{
    // Same order as forEachRecordingCalls reads the calls in, so the rows pair up.
    sql::Stmt ids(project.db(), "SELECT c.id, i.manual_label, c.channel FROM calls c"
                                " LEFT JOIN identifications i ON i.call = c.id"
                                " WHERE c.recording = ?1 ORDER BY c.number, c.id");
    std::vector<CallIdentity> list;
    project.forEachRecordingCalls([&](const RecordingRow& row, const std::vector<CallMeasures>& calls) {
        list.clear();
        ids.bind(1, row.id);
        while (ids.step())
            list.push_back({ids.i64(0), ids.isNull(1) ? std::string() : ids.text(1), static_cast<int>(ids.i64(2))});
        ids.reset();
        if (list.size() != calls.size())
            throw ProjectError(ProjectError::Kind::Other, "the calls of " + row.path + " changed while they were read");
        fn(row, calls, list);
    });
}

void storeAutoLabels(Project& project, std::int64_t recordingId, const std::vector<AutoCallLabel>& calls,
                     const std::vector<AutoPassLabel>& passes, const ClassifierIdentity& model)
{
    sql::Db& db = project.db();
    project.inTransaction([&] {
        sql::Stmt findModel(db, "SELECT id FROM classifier_models WHERE name = ?1 AND checksum = ?2 AND format = ?3");
        findModel.bind(1, model.name).bind(2, model.checksum).bind(3, model.format);
        std::int64_t modelId = 0;
        if (findModel.step()) {
            modelId = findModel.i64(0);
        } else {
            sql::Stmt add(db, "INSERT INTO classifier_models(name, checksum, format) VALUES(?1, ?2, ?3)");
            add.bind(1, model.name).bind(2, model.checksum).bind(3, model.format).run();
            modelId = db.lastInsertId();
        }
        for (const AutoCallLabel& c : calls)
            project.setAutoLabel(c.id, c.label, c.probability, false);
        sql::Stmt drop(db, "DELETE FROM pass_labels WHERE recording = ?1");
        drop.bind(1, recordingId).run();
        sql::Stmt ins(db, "INSERT INTO pass_labels(recording, first_number, last_number, start_ms, end_ms, calls,"
                          " label, probability, model) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        for (const AutoPassLabel& p : passes)
            ins.bind(1, recordingId).bind(2, p.firstNumber).bind(3, p.lastNumber).bind(4, p.startMs).bind(5, p.endMs)
                .bind(6, p.calls).bind(7, p.label).bind(8, p.probability).bind(9, modelId).run();
        project.refreshCounts(recordingId);
    });
}

std::vector<AutoPassLabel> autoPassLabels(Project& project, std::int64_t recordingId)
{
    sql::Stmt s(project.db(), "SELECT p.first_number, p.last_number, p.start_ms, p.end_ms, p.calls, p.label,"
                              " p.probability, m.name, m.checksum, m.format FROM pass_labels p"
                              " JOIN classifier_models m ON m.id = p.model WHERE p.recording = ?1"
                              " ORDER BY p.first_number");
    s.bind(1, recordingId);
    std::vector<AutoPassLabel> out;
    while (s.step()) {
        AutoPassLabel p;
        p.firstNumber = static_cast<int>(s.i64(0));
        p.lastNumber = static_cast<int>(s.i64(1));
        p.startMs = s.real(2);
        p.endMs = s.real(3);
        p.calls = static_cast<int>(s.i64(4));
        p.label = s.text(5);
        p.probability = s.real(6);
        p.model = {s.text(7), s.text(8), static_cast<int>(s.i64(9))};
        out.push_back(std::move(p));
    }
    return out;
}
