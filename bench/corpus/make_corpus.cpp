// Deterministic trees for the benchmarks: folders, files, depth, a size mix,
// Cyrillic and spaced names. The same arguments give the same tree.
//
//   tarvik-make-corpus OUT --files N --folders M [--depth D] [--min-size B]
//                      [--max-size B] [--seed S] [--flat]
//   tarvik-make-corpus --mutate PERCENT [--seed S] DIR
//
// Sizes are log-uniform between min and max. --flat puts every file in OUT.
// --mutate changes about PERCENT % of the files of DIR: same-size rewrites,
// appends, deletions, time-only touches, new files beside them, and renames
// of a few folders.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a random folder tree, or alters an existing one, from command-line settings. Parse fills
// one Options, and main then hands it to Generate or Mutate. Both take their choices from a single
// generator started with the seed, so adding, dropping or moving a draw changes everything chosen
// after it. File bytes come from a ContentPool that each of them builds once. Failures in the file
// work are thrown and turned into an error line and exit code in main.
struct Options {
    std::string out;
    long files = 1000;
    long folders = 100;
    int depth = 6;
    double minSize = 0;
    double maxSize = 65536;
    unsigned seed = 1;
    bool flat = false;
    // Negative means no --mutate was given. Zero still selects Mutate, which then changes nothing.
    double mutatePercent = -1;
};

// The list length is the modulus of a draw in Name, so adding or removing a word changes the names
// a given seed yields.
const char* const kWords[] = {"report", "Отчёт", "data", "фото", "budget 2024", "notes", "проект", "draft",
                              "summary", "архив", "invoice", "письмо", "backup copy", "таблица", "scan"};
const char* const kExtensions[] = {".txt", ".dat", ".bin", ".docx", ".jpg", ".csv", ".log"};

[[noreturn]] void Usage()
{
    std::fputs("usage: tarvik-make-corpus OUT --files N --folders M [--depth D] [--min-size B] [--max-size B] "
               "[--seed S] [--flat]\n       tarvik-make-corpus --mutate PERCENT [--seed S] DIR\n",
               stderr);
    std::exit(2);
}

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes i by reference and moves it onto the flag's argument, so the loop's own step then
        // lands on the next flag. A flag that ends the line exits through Usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage();
            return argv[++i];
        };
        if (arg == "--files") options.files = std::stol(value());
        else if (arg == "--folders") options.folders = std::stol(value());
        else if (arg == "--depth") options.depth = std::stoi(value());
        else if (arg == "--min-size") options.minSize = std::stod(value());
        else if (arg == "--max-size") options.maxSize = std::stod(value());
        else if (arg == "--seed") options.seed = static_cast<unsigned>(std::stoul(value()));
        else if (arg == "--flat") options.flat = true;
        else if (arg == "--mutate") options.mutatePercent = std::stod(value());
        else if (arg == "--help" || arg == "-h") Usage();
        else if (!arg.starts_with("--") && options.out.empty()) options.out = arg;
        else Usage();
    }
    if (options.out.empty())
        Usage();
    return options;
}

// Content: slices of one random pool, so that writing gigabytes stays cheap.
class ContentPool {
public:
    explicit ContentPool(unsigned seed) : m_pool(1 << 20)
    {
        std::mt19937 random(seed);
        for (auto& byte : m_pool)
            byte = static_cast<char>(random());
    }
    // Copies the pool from an offset set by the variant, going back to its start as often as the
    // size needs. With variant 200 the offset is 1583800 % 1048576 = 535224, so a 1000000-byte
    // file takes 513352 bytes up to the pool's end and 486648 from its start. Size 0 leaves an
    // empty file.
    void Write(const fs::path& path, uint64_t size, uint64_t variant) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // 7919 is odd and the pool size a power of two, so variants 0 to 1048575 all start at
        // different offsets.
        uint64_t offset = (variant * 7919) % m_pool.size();
        while (size > 0) {
            const uint64_t chunk = std::min<uint64_t>(size, m_pool.size() - offset);
            out.write(m_pool.data() + offset, static_cast<std::streamsize>(chunk));
            size -= chunk;
            offset = 0;
        }
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }

private:
    std::vector<char> m_pool;
};

// The number keeps names distinct within a run, since words repeat. Only files get an extension,
// so a file and a folder with the same number can't collide.
std::string Name(std::mt19937& random, long number, bool folder)
{
    std::string name = kWords[random() % std::size(kWords)];
    name += (random() % 3 == 0) ? " " : "_";
    name += std::to_string(number);
    if (!folder)
        name += kExtensions[random() % std::size(kExtensions)];
    return name;
}

uint64_t SizeFor(std::mt19937& random, const Options& options)
{
    // Adding 1 keeps the logarithm defined for a minimum of 0. With the defaults, a unit of 0.5
    // gives sqrt(65537) - 1, so 255 bytes: about half the files are that small.
    const double low = std::log(options.minSize + 1), high = std::log(options.maxSize + 1);
    const double unit = std::uniform_real_distribution<double>(0, 1)(random);
    return static_cast<uint64_t>(std::exp(low + (high - low) * unit) - 1);
}

void Generate(const Options& options)
{
    std::mt19937 random(options.seed);
    const ContentPool pool(options.seed);
    std::vector<fs::path> folders{options.out};
    // Runs parallel to folders: the same index gives a folder's depth, with OUT at 0.
    std::vector<int> depths{0};
    fs::create_directories(options.out);
    for (long i = 0; i < options.folders && !options.flat; ++i) {
        size_t parent = random() % folders.size();
        // Draws again until the parent is above the depth limit. OUT always qualifies when the
        // limit is at least 1.
        while (depths[parent] >= options.depth)
            parent = random() % folders.size();
        folders.push_back(folders[parent] / Name(random, i, true));
        depths.push_back(depths[parent] + 1);
        fs::create_directories(folders.back());
    }
    for (long i = 0; i < options.files; ++i) {
        const fs::path& folder = folders[random() % folders.size()];
        pool.Write(folder / Name(random, i, false), SizeFor(random, options), static_cast<uint64_t>(i));
    }
}

// Directory iteration has no fixed order, so sorting is what pairs the same draws with the same
// entries on each run. The list is complete before the caller changes anything, and a folder comes
// before its contents.
std::vector<fs::path> SortedEntries(const fs::path& root, bool wantFolders)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory() == wantFolders)
            entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void Mutate(const Options& options)
{
    std::mt19937 random(options.seed);
    // A different seed from Generate's, so that a rewrite doesn't draw on the same pool the tree
    // was filled from.
    const ContentPool pool(options.seed + 1);
    const double share = options.mutatePercent / 100.0;
    std::uniform_real_distribution<double> chance(0, 1);
    long changed = 0;
    for (const fs::path& file : SortedEntries(options.out, false)) {
        if (chance(random) >= share)
            continue;
        ++changed;
        const uint64_t size = fs::file_size(file);
        switch (random() % 5) {
        case 0: pool.Write(file, size, random()); break;           // same size, new content
        // Grows the file by 1 to 4096 bytes, replacing its old content as well.
        case 1: pool.Write(file, size + 1 + random() % 4096, random()); break;
        case 2: fs::remove(file); break;
        case 3: fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1)); break;
        default: pool.Write(file.parent_path() / ("новый " + file.filename().string()), 1 + random() % 65536, random());
        }
    }
    long renamed = 0;
    for (const fs::path& folder : SortedEntries(options.out, true)) {
        // Folders are renamed at a fifth of the file rate: 10 percent gives 1 in 50. Once a parent
        // is renamed, the listed paths below it no longer exist and are skipped. The draw comes
        // first, so it's made for those too.
        if (chance(random) < share / 5 && fs::exists(folder)) {
            fs::rename(folder, folder.parent_path() / (folder.filename().string() + " (переименовано)"));
            ++renamed;
        }
    }
    std::printf("mutated %ld files, renamed %ld folders\n", changed, renamed);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    try {
        if (options.mutatePercent >= 0)
            Mutate(options);
        else
            Generate(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvik-make-corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
