// A checked run's name, made again from what the check found.
#include "core/check/run_check.h"

RunMarks marks_of(const RunCheck& run) { return {run.shape, run.per_folder, run.fill, run.sizes}; }

std::u16string run_pattern(const RunCheck& run) {
    return file_name_head(run.files_type, marks_of(run)) +
           std::u16string(static_cast<size_t>(run.width), u'#') + u"_" + run.tag + u".file";
}
