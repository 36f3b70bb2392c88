// Reading develop-parameter files: the line preprocessor and the reader of the
// INI text into a set.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"
#include "qang/param/QanGPresetCategory.h"

namespace {

using TD = QanGDPTypeDefine;

// Deepest include chain; deeper chains are refused like a loop.
constexpr int32_t kMaxIncludeDepth = 16;
// Largest parameter file taken.
constexpr int64_t kMaxFileBytes = 64 << 20;
// Most sensor ranges and points per range taken from a file.
constexpr int32_t kMaxSensorRanges = 64;
constexpr int32_t kMaxSensorRangePoints = 4096;

// The whole file, -1 when it cannot be opened or is too large.
int16_t ReadFile(const std::string& path, std::string* out)
{
    const QanZString name(path.c_str());
    QanZStorageFile file(&name);
    int16_t r = file.Open(1);
    if (r != 0)
        return r;
    const int32_t size = file.GetSize();
    if (size < 0 || size > kMaxFileBytes) {
        file.Close();
        return -1;
    }
    out->assign(static_cast<size_t>(size), '\0');
    if (size > 0)
        r = file.ReadBytes(out->data(), size);
    file.Close();
    return r;
}

void Trim(std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) {
        s.clear();
        return;
    }
    const size_t b = s.find_last_not_of(" \t");
    s = s.substr(a, b - a + 1);
}

bool StartsNoCase(const std::string& s, const char* prefix)
{
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string Expand(const QanZStringReplace* symbols, const std::string& text)
{
    QanZStringEx2 work(text.c_str());
    ExpandVariable(symbols, &work);
    return std::string(static_cast<const char*>(work));
}

struct PreprocessState {
    QanZStorage* out;
    QanZStringReplace* symbols;
    const QanZListTemplate<QanZString>* folders;
    std::set<std::string> open;
    int32_t depth = 0;
};

int16_t PreprocessFile(PreprocessState& state, const std::string& path, const std::string& prefix);

// An include through the folder list: an absolute path that exists, else the
// first folder holding the name.
int16_t IncludeFromFolders(PreprocessState& state, const std::string& include, const std::string& prefix)
{
    if (!state.folders || state.folders->GetCount() == 0)
        return -1;
    std::error_code error;
    const std::filesystem::path asGiven(include);
    if (asGiven.is_absolute() && std::filesystem::is_regular_file(asGiven, error))
        return PreprocessFile(state, include, prefix);
    for (const QanZListElement* e = state.folders->m_Top.m_Next; e != &state.folders->m_Top; e = e->m_Next) {
        const QanZString& folder = static_cast<const QanZListTemplate<QanZString>::Element*>(e)->m_Data;
        const std::filesystem::path candidate = std::filesystem::path(folder.GetText()) / include;
        if (std::filesystem::is_regular_file(candidate, error))
            return PreprocessFile(state, candidate.string(), prefix);
    }
    return -1;
}

int16_t WriteLine(QanZStorage* out, const std::string& line)
{
    int16_t r = line.empty() ? 0 : out->WriteBytes(line.data(), static_cast<int32_t>(line.size()));
    if (r == 0)
        r = out->WriteBytes("\r\n", 2);
    return r;
}

int16_t PreprocessLines(PreprocessState& state, const std::string& text, const std::string& folder,
                        const std::string& prefix)
{
    bool active = true;
    size_t pos = 0;
    // A UTF-8 byte-order mark reads like none.
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
        pos = 3;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            const char first = text[pos++];
            if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != first)
                ++pos;
        }
        if (const size_t comment = line.find(';'); comment != std::string::npos)
            line.resize(comment);
        Trim(line);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            if (StartsNoCase(line, "#ifdef=")) {
                std::string name = line.substr(7);
                Trim(name);
                active = state.symbols->Find(name.c_str(), nullptr, nullptr) != nullptr;
                continue;
            }
            if (StartsNoCase(line, "#else")) {
                active = !active;
                continue;
            }
            if (StartsNoCase(line, "#endif")) {
                active = true;
                continue;
            }
            if (!active)
                continue;
            if (StartsNoCase(line, "#include=")) {
                std::string include = line.substr(9);
                std::string addition;
                if (const size_t comma = include.find(','); comma != std::string::npos) {
                    addition = include.substr(comma + 1);
                    include.resize(comma);
                    Trim(addition);
                    addition = Expand(state.symbols, addition);
                }
                Trim(include);
                const std::string inner = prefix + addition;
                int16_t r;
                if (state.folders) {
                    r = IncludeFromFolders(state, include, inner);
                } else {
                    std::error_code error;
                    const std::filesystem::path file = std::filesystem::path(folder) / include;
                    r = std::filesystem::is_regular_file(file, error) ? PreprocessFile(state, file.string(), inner)
                                                                      : -1;
                }
                if (r != 0)
                    return r;
                continue;
            }
            if (StartsNoCase(line, "#define=")) {
                std::string name = line.substr(8);
                std::string value;
                if (const size_t comma = name.find(','); comma != std::string::npos) {
                    value = name.substr(comma + 1);
                    name.resize(comma);
                    Trim(value);
                    value = Expand(state.symbols, value);
                }
                Trim(name);
                name = Expand(state.symbols, name);
                if (state.symbols->Set(name.c_str(), value.c_str()) != 0)
                    return -1;
                continue;
            }
            if (StartsNoCase(line, "#undef=")) {
                std::string name = line.substr(7);
                Trim(name);
                state.symbols->Set(name.c_str(), nullptr);
                continue;
            }
            return -1;
        }
        if (!active)
            continue;
        line = Expand(state.symbols, line);
        if (line[0] == '[')
            line.insert(1, prefix);
        const int16_t r = WriteLine(state.out, line);
        if (r != 0)
            return r;
    }
    return 0;
}

int16_t PreprocessFile(PreprocessState& state, const std::string& path, const std::string& prefix)
{
    std::error_code error;
    std::string canonical = std::filesystem::weakly_canonical(path, error).string();
    if (error)
        canonical = path;
    // A file that includes itself, directly or through others, ends the chain.
    if (state.depth >= kMaxIncludeDepth || state.open.count(canonical))
        return -1;
    std::string text;
    int16_t r = ReadFile(path, &text);
    if (r != 0)
        return r;
    state.open.insert(canonical);
    ++state.depth;
    r = PreprocessLines(state, text, std::filesystem::path(path).parent_path().string(), prefix);
    --state.depth;
    state.open.erase(canonical);
    return r;
}

std::string PathText(const QanYPathSpecA& path)
{
    QanZString text;
    path.GetText(text, false);
    return std::string(text.GetText());
}

// Backslash pairs back to text: "\\" a backslash, "\n" LF, "\r" CR.
std::string Unescape(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\\' && (p[1] == '\\' || p[1] == 'n' || p[1] == 'r')) {
            ++p;
            out += *p == 'n' ? '\n' : *p == 'r' ? '\r' : '\\';
        } else {
            out += *p;
        }
    }
    return out;
}

bool ReadBool(QanZIniFileIOSection* section, const char* key, bool* value)
{
    uint8_t v = 0;
    if (section->GetBool(key, &v, 1) != 1)
        return false;
    *value = v != 0;
    return true;
}

// Reals taken only when all count of them are there.
void ReadReals(QanZIniFileIOSection* section, const char* const* keys, double* values, int32_t count)
{
    double read[3];
    for (int32_t i = 0; i < count; ++i) {
        double v[2];
        if (section->GetDoubleArray(keys[i], v, 2) != 1 || !std::isfinite(v[0]))
            return;
        read[i] = v[0];
    }
    for (int32_t i = 0; i < count; ++i)
        values[i] = read[i];
}

int16_t ReadPresetCategory(const char* word, int32_t* category)
{
    if (QanGDPFindKeyword(TD::kPresetCategory, word, category) == 0)
        return 0;
    if (word && strncasecmp(word, "PC_", 3) == 0)
        return QanGDPFindKeyword(TD::kPresetCategory, word + 3, category);
    return -1;
}

// The mask of a list of category words; -1 when empty.
int16_t ReadCategoryMask(QanZIniFileIOSection* section, int32_t* mask)
{
    QanZString text;
    *mask = -1;
    if (section->FindKey("PresetCategoryMask", &text, nullptr) != 0)
        return 0;
    std::string list(text.GetText());
    for (char& c : list) {
        if (c == ',' || c == '\t')
            c = ' ';
    }
    int32_t bits = 0;
    bool any = false;
    size_t pos = 0;
    for (int32_t n = 0; n < 39; ++n) {
        pos = list.find_first_not_of(' ', pos);
        if (pos == std::string::npos)
            break;
        const size_t end = list.find(' ', pos);
        const std::string word = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end;
        int32_t category = 0;
        int32_t categoryMask = 0;
        if (ReadPresetCategory(word.c_str(), &category) != 0 || QanGPresetCategoryToMask(category, &categoryMask) != 0)
            return -1;
        bits |= categoryMask;
        any = true;
        if (pos == std::string::npos)
            break;
    }
    if (any)
        *mask = bits;
    return 0;
}

int16_t ReadSensorRanges(QanZIniFileIOSection* section, QanGDevelopParam& set)
{
    int32_t count = 0;
    if (set.m_SensorRangeType == 0 || section->GetIntArray("SensorRangeNum", &count, 1) != 1 || count <= 0)
        return 0;
    QanZBuffer<QanGDevelopParam::GSensorRangeData> ranges;
    bool complete = count <= kMaxSensorRanges && ranges.Alloc(count, true);
    for (int32_t i = 0; complete && i < count; ++i) {
        char key[40];
        std::snprintf(key, sizeof key, "SensorRangeInfo%d", i);
        double info[4];
        if (section->GetDoubleArray(key, info, 4) != 3 || !std::isfinite(info[2]) || info[2] < 0.0 ||
            info[2] > kMaxSensorRangePoints) {
            complete = false;
            break;
        }
        QanGDevelopParam::GSensorRangeData& entry = ranges.m_Data[i];
        entry.m_Range[0] = info[0];
        entry.m_Range[1] = info[1];
        entry.m_PointNum = static_cast<int32_t>(info[2]);
        if (entry.m_PointNum == 0)
            continue;
        std::snprintf(key, sizeof key, "SensorRangeList%d", i);
        std::vector<int32_t> values(static_cast<size_t>(entry.m_PointNum) * 2 + 1);
        const int32_t n = section->GetIntArray(key, values.data(), static_cast<int32_t>(values.size()));
        if (n != entry.m_PointNum * 2 || !entry.m_Points.Alloc(entry.m_PointNum, true)) {
            complete = false;
            break;
        }
        for (int32_t k = 0; k < entry.m_PointNum; ++k)
            entry.m_Points.m_Data[k] = QanZSize(values[2 * k], values[2 * k + 1]);
    }
    if (complete)
        set.m_SensorRangeData = ranges;
    else
        set.m_SensorRangeData = QanZBuffer<QanGDevelopParam::GSensorRangeData>();
    return 0;
}

// A group's sections, for the groups that have a reader.
template <class G>
void ReadGroup(G& group, QanZIniFileIO* file)
{
    if constexpr (requires { group.Read(file); })
        group.Read(file);
}

} // namespace

// --- Preprocessor ------------------------------------------------------------------

int16_t QanGDevelopParam::Preprocess(const QanYPathSpecA& path, QanZStorage* out, QanZStringReplace* symbols,
                                     const char* prefix, const QanZListTemplate<QanZString>* folders)
{
    if (!out)
        return -1;
    QanZStringReplace own;
    PreprocessState state{out, symbols ? symbols : &own, folders, {}, 0};
    return PreprocessFile(state, PathText(path), prefix ? prefix : "");
}

int16_t QanGDevelopParam::PreprocessInclude(const QanZListTemplate<QanZString>* folders, const char* include,
                                            QanZStorage* out, QanZStringReplace* symbols, const char* prefix)
{
    if (!out || !include)
        return -1;
    QanZStringReplace own;
    PreprocessState state{out, symbols ? symbols : &own, folders, {}, 0};
    return IncludeFromFolders(state, include, prefix ? prefix : "");
}

// --- Reader ------------------------------------------------------------------------

int16_t QanGDevelopParam::Read(const QanYPathSpecA& path, bool withPixelCopy,
                               const QanZListTemplate<QanZString>* folders)
{
    QanZStorageMemoryWrite text;
    QanZStringReplace symbols;
    const int32_t language = QanG::GetLanguage();
    symbols.Set(language == 0 ? "JAPANESE" : language == 4 ? "MULTILANG" : "ENGLISH", "");
    const int32_t version = QanG::GetVersionLevel();
    const int32_t major = QanG::GetDevelopParamVersionMajor();
    symbols.Set(major >= 5   ? "VER50"
                : major >= 4 ? "VER40"
                : version == 30 ? "VER30"
                : version == 15 ? "VER20"
                                : "VER10",
                "");
    int16_t r = Preprocess(path, &text, &symbols, nullptr, folders);
    if (r == 0) {
        text.Seek(0, QanZStorage::kSeekBegin);
        r = ReadFromStorage(&text, withPixelCopy);
    }
    m_FromImage = 0;
    return r;
}

int16_t QanGDevelopParam::ReadFromMemory(const void* data, int32_t length)
{
    if (!data || length <= 0)
        return -1;
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(length));
    return ReadFromStorage(&storage, true);
}

int16_t QanGDevelopParam::ReadFromStorage(QanZStorage* storage, bool withPixelCopy)
{
    if (!storage)
        return -1;
    QanZIniFileIO file;
    int16_t r = file.Read(storage);
    if (r != 0)
        return r;
    QanGDevelopParam work(*this);
    r = work.FillFromIni(&file);
    if (r != 0)
        return r;
    if (withPixelCopy) {
        // Pixel-copy text after the INI area, at the first "[PIXELCOPYDATA" line.
        for (;;) {
            const int32_t start = storage->GetPos();
            QanZStringEx2 line;
            if (QanZStorageTools::ReadString(storage, &line, false) != 0)
                break;
            const char* text = static_cast<const char*>(line);
            while (*text == ' ' || *text == '\t')
                ++text;
            if (strncasecmp(text, "[PIXELCOPYDATA", 14) != 0)
                continue;
            storage->Seek(start, QanZStorage::kSeekBegin);
            auto* param = new (std::nothrow) QanZPixelCopyParam;
            if (!param)
                return -1;
            QanZObjContainer<QanZPixelCopyParam> holder;
            holder.Set(param, sizeof(QanZPixelCopyParam));
            r = param->ReadText(storage, 1, nullptr);
            if (r != 0)
                return r;
            work.m_PixelCopyParam = holder;
            break;
        }
    }
    if (work.m_ParamID == -1)
        work.m_ParamID = 0;
    Assign(work, false);
    return 0;
}

int16_t QanGDevelopParam::ReadFromIni(QanZIniFileIO* file)
{
    // Filled on a copy: a file that fails half-way leaves this set as it was.
    QanGDevelopParam work(*this);
    const int16_t r = work.FillFromIni(file);
    if (r == 0)
        Assign(work, false);
    return r;
}

int16_t QanGDevelopParam::FillFromIni(QanZIniFileIO* file)
{
    QanZIniFileIOSection* common = file ? file->GetSection("COMMON", nullptr, false, true) : nullptr;
    if (!common)
        return kQanGDPNotInFile;
    if (!ReadBool(common, "RAW", &m_bRaw))
        return kQanGDPNotInFile;
    if (!ReadBool(common, "REPLACEDEFAULT", &m_bReplaceDefault))
        m_bReplaceDefault = false;
    if (!ReadBool(common, "LOCK", &m_bLock))
        m_bLock = false;
    int32_t orientation = 0;
    if (QanGDPReadKeyword(common, "USER_ORIENTATION", &orientation, kUserOrientation) != 0 || orientation < 1 ||
        orientation > 8)
        return kQanGDPNotInFile;
    m_UserOrientation = orientation;
    QanZString text;
    if (common->FindKey("UPDATETIME", &text, nullptr) == 0)
        m_UpdateTime.ParseText(text.GetText());
    uint32_t mark = 0;
    if (common->GetHexArray("USER_MARK", &mark, 1) != 1)
        return kQanGDPNotInFile;
    m_UserMark = static_cast<int32_t>(mark);
    if (QanGDPReadKeyword(common, "PARAM_ID", &m_ParamID, kParamVersion) != 0)
        m_ParamID = -1;
    static const char* const kSensor[] = {"SensorWidth", "SensorHeight"};
    static const char* const kPixels[] = {"SensorPixelWidth", "SensorPixelHeight"};
    static const char* const kAnalog[] = {"AnalogR", "AnalogG", "AnalogB"};
    static const char* const kPitch[] = {"PixelPitch"};
    static const char* const kJpeg[] = {"JPEGSensorWidth", "JPEGSensorHeight"};
    m_SensorSize[0] = m_SensorSize[1] = -1.0;
    m_SensorPixelSize[0] = m_SensorPixelSize[1] = -1.0;
    m_AnalogGain[0] = m_AnalogGain[1] = m_AnalogGain[2] = -1.0;
    m_PixelPitch = -1.0;
    m_JPEGSensorSize[0] = m_JPEGSensorSize[1] = -1.0;
    ReadReals(common, kSensor, m_SensorSize, 2);
    ReadReals(common, kPixels, m_SensorPixelSize, 2);
    ReadReals(common, kAnalog, m_AnalogGain, 3);
    ReadReals(common, kPitch, &m_PixelPitch, 1);
    ReadReals(common, kJpeg, m_JPEGSensorSize, 2);
    if (QanGDPReadKeyword(common, "SensorRangeType", &m_SensorRangeType, kSensorRangeType) != 0)
        m_SensorRangeType = 0;
    ReadSensorRanges(common, *this);
    if (common->FindKey("Title", &text, nullptr) == 0)
        m_Title = text;
    if (QanGDPReadKeyword(common, "UserCommentMode", &m_UserCommentMode, kUserCommentMode) != 0)
        m_UserCommentMode = 1;
    m_UserComment = common->FindKey("UserComment", &text, nullptr) == 0 ? Unescape(text.GetText()).c_str() : "";
    if (common->FindKey("PresetCategory", &text, nullptr) != 0 ||
        ReadPresetCategory(text.GetText(), &m_PresetCategory) != 0)
        m_PresetCategory = -1;
    int16_t r = ReadCategoryMask(common, &m_PresetCategoryMask);
    if (r != 0)
        return r;
    uint32_t flag = 0;
    m_bMarineTaste = common->GetHexArray("MARINETASTEFLAG", &flag, 1) == 1 && flag != 0;
    flag = 0;
    m_bDefaultTaste = common->GetHexArray("DEFAULTTASTEFLAG", &flag, 1) == 1 && flag != 0;

    bool afterVer5 = false;
    m_bAfterVer5 = file->GetSection("VERINFO", nullptr, false, true) &&
                   ReadBool(file->GetSection("VERINFO", nullptr, false, true), "AFTER_VER5", &afterVer5) && afterVer5;
    QanZIniFileIOSection* local = file->GetSection("LOCAL_VERINFO", nullptr, false, true);
    if (!local || QanGDPReadKeyword(local, "RVDLocalVersion", &m_RVDLocalVersion, kRVDLocalVersion) != 0)
        m_RVDLocalVersion = 1;

    if (m_bRaw) {
        m_Appendix.Read(file);
        ReadGroup(m_Tmc, file);
        ReadGroup(m_DA, file);
        ReadGroup(m_DC, file);
        ReadGroup(m_NonLinear, file);
        ReadGroup(m_Brightness, file);
        ReadGroup(m_WB, file);
        ReadGroup(m_Sharp, file);
        ReadGroup(m_Tone, file);
        ReadGroup(m_CM, file);
        ReadGroup(m_Sat, file);
        ReadGroup(m_Shad, file);
        ReadGroup(m_Dist, file);
        ReadGroup(m_UserTone, file);
        ReadGroup(m_CL, file);
        ReadGroup(m_RB, file);
        ReadGroup(m_CShad, file);
        ReadGroup(m_HotPixel, file);
        ReadGroup(m_RotAffine, file);
        ReadGroup(m_FineColorControl, file);
        ReadGroup(m_ColorConversionTool, file);
        ReadGroup(m_LuminanceEqualizer, file);
        ReadGroup(m_USM, file);
        ReadGroup(m_Marine, file);
        ReadGroup(m_OF, file);
        if (QanZIniFileIOSection* incidental = file->GetSection("INCIDENTAL", nullptr, false, true)) {
            int32_t size[3];
            if (incidental->GetIntArray("OUTPUTSIZE", size, 3) == 2) {
                m_IncidentalOutputSize[0] = size[0];
                m_IncidentalOutputSize[1] = size[1];
            }
        }
        ReadGroup(m_LensInfo, file);
        ReadGroup(m_LensProfile, file);
        ReadGroup(m_Effect, file);

        if (QanZIniFileIOSection* paths = file->GetSection("PATHSPEC", nullptr, false, true)) {
            QanYPathSpecA* const members[2] = {&m_SrcPathSpecA, &m_DstPathSpecA};
            const char* const keys[2] = {"SrcPathSpecA", "DstPathSpecA"};
            for (int32_t i = 0; i < 2; ++i) {
                if (paths->FindKey(keys[i], &text, nullptr) != 0)
                    continue;
                QanYPathSpecA parsed;
                if (!text.IsEmpty() && parsed.SetString(text.GetText(), false) != 0)
                    return kQanGDPNotInFile;
                if (parsed.IsSet())
                    *members[i] = parsed;
                else
                    members[i]->Clear();
            }
        }
        m_OutputRect = QanZRect();
        m_OutputSize[0] = m_OutputSize[1] = 0;
        m_bFullSizeMode = false;
        m_ImageRect = QanZRect();
        m_ReduceMethod = 0;
        if (QanZIniFileIOSection* geometry = file->GetSection("OUTPUTRECT", nullptr, false, true)) {
            int32_t v[5];
            if (geometry->GetIntArray("OUTPUTRECT", v, 5) == 4)
                m_OutputRect = QanZRect(v[0], v[1], v[2], v[3]);
            if (geometry->GetIntArray("OUTPUTSIZE", v, 3) == 2) {
                m_OutputSize[0] = v[0];
                m_OutputSize[1] = v[1];
            }
            bool full = false;
            if (ReadBool(geometry, "FULLSIZEMODE", &full))
                m_bFullSizeMode = full;
            if (geometry->GetIntArray("IMAGERECT", v, 5) == 4)
                m_ImageRect = QanZRect(v[0], v[1], v[2], v[3]);
            if (QanGDPReadKeyword(geometry, "REDUCEMETHOD", &m_ReduceMethod, kReduceMethod) != 0)
                m_ReduceMethod = 0;
        }
        AdjustCategoryMaskForVersion(file);
    }

    QanGTiffExifEditInfo edited;
    if (QanZIniFileIOSection* section = file->GetSection("ExifEditInfo", nullptr, false, true)) {
        for (int32_t i = 0; i < section->GetCount(); ++i) {
            QanZString key;
            QanZString value;
            if (section->GetItemAt(i, &key, &value) != 0)
                continue;
            // Stored escaped; the section escapes again when it is written.
            r = edited.SetValue(key.GetText(), Unescape(value.GetText()).c_str(), -1, true,
                                QanZString::kCodePageDefault);
            if (r != 0)
                return r;
        }
    }
    m_ExifEditInfo = edited;
    return 0;
}

int16_t QanGDevelopParam::AdjustCategoryMaskForVersion(QanZIniFileIO* file)
{
    if (!file)
        return -1;
    if ((m_PresetCategoryMask & 0x107FFFE) != 0x1001FFE)
        return 0;
    QanZIniFileIOSection* software = file->GetSection("SOFTWARE", nullptr, false, true);
    QanZString text;
    if (!software || software->FindKey("Ver", &text, nullptr) != 0)
        return -1;
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
    if (std::sscanf(text.GetText(), "%d%*[. \t]%d%*[. \t]%d%*[. \t]%d", &a, &b, &c, &d) != 4)
        return -1;
    if ((a < 3 && !(a == 0 && b == 4)) || (a == 3 && b == 0 && c < 7))
        m_PresetCategoryMask = 0x1881FFE;
    return 0;
}
