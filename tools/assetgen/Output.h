// The generator's output folder and its manifest. Jobs run on worker threads and write their
// files through one Output; the manifest is collected under a lock and written sorted at the
// end, so the listing does not depend on the order in which jobs finish.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace assetgen {

class Output {
public:
    Output(std::string root, std::string fontPath);

    const std::string& root() const { return root_; }
    // The TrueType face every picture text and bitmap font is rendered from.
    const std::string& fontPath() const { return fontPath_; }

    // Writes `bytes` to root/rel (folders created) and records rel in the manifest.
    // Throws std::runtime_error when the file cannot be written.
    void write(const std::string& rel, const std::string& bytes);
    void write(const std::string& rel, const std::vector<unsigned char>& bytes);

    // Deletes root/rel, written before as an intermediate (a picture packed into an atlas),
    // and drops it from the manifest.
    void remove(const std::string& rel);

    // The files written so far (relative paths, in the order written).
    std::vector<std::string> files();

    // Writes MANIFEST.txt (sorted, one relative path a line) and returns the file count.
    size_t writeManifest();

private:
    std::string root_;
    std::string fontPath_;
    std::mutex mutex_;
    std::vector<std::string> files_;
};

// The whole of a file written before (a sheet's property list, a font description).
// Throws std::runtime_error when it cannot be read.
std::string readText(const std::string& path);

// One unit of work: usually a picture, a sheet or a sound. Jobs are independent of each other.
struct Job {
    std::string name;
    std::function<void(Output&)> run;
};

using JobList = std::vector<Job>;

// Each module adds its jobs here (defined in the module's source file).
void addPictureJobs(JobList& jobs);
void addSheetJobs(JobList& jobs);
void addUiKitJobs(JobList& jobs);
void addFontJobs(JobList& jobs);
void addParticleJobs(JobList& jobs);
void addBoardJobs(JobList& jobs);
void addSoundJobs(JobList& jobs);
void addMusicJobs(JobList& jobs);

// After every job: the play screen's atlas, its fonts moved onto it, and the picture index.
void writeAtlases(Output& out);

// The desktop icon `name` at every hicolor size and as SVG, under outDir/hicolor/.
void writeIcons(const std::string& outDir, const std::string& name);

// Developer aid: a labelled contact sheet of generated pictures and sheet frames.
void writeContactSheet(const std::string& resourceRoot, const std::string& fontPath,
                       const std::string& outFile);

}  // namespace assetgen
