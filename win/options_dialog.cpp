// The run options dialog and the settings that keep its values.
#include "win/options_dialog.h"

#include <optional>
#include <vector>

#include "core/base/text.h"
#include "core/data/file_type.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "platform/wide_text.h"
#include "res/resource.h"
#include "win/controls.h"
#include "win/settings.h"
#include "words/run_choice_words.h"

namespace {

std::u16string setting_text(const char16_t* key, const std::u16string& fallback) {
    // The fallback goes in first, at most 63 units so the last one stays zero, and the buffer
    // still holds it unless read_setting_text writes over it. A stored value longer than 63 units
    // comes back cut.
    char16_t buffer[64] = {};
    fallback.copy(buffer, 63);
    read_setting_text(key, buffer, 64);
    return buffer;
}

// The units offered, smallest first, then whole files; each item holds its unit. A stored unit
// that is none of them selects nothing, and OK then names the field.
void fill_units(HWND dialog, const std::u16string& stored) {
    HWND list = GetDlgItem(dialog, IDC_DEDUPE_UNIT);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // An unreadable stored unit gives an empty optional, which equals no unit in the loop below.
    const std::optional<int32_t> chosen = parse_dedupe_unit(to_utf8(stored));
    std::vector<int32_t> units;
    // Every unit from the smallest to the largest, both included, then the whole-file unit last.
    for (int32_t unit = kDedupeUnitSmallest; unit <= kDedupeUnitLargest; ++unit)
        units.push_back(unit);
    units.push_back(kDedupeUnitFile);
    for (const int32_t unit : units) {
        const LRESULT item =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(dedupe_unit_label(unit))));
        // The unit is kept on the item, at the index CB_ADDSTRING returned, so reading it back
        // does not depend on where the item sits in the list.
        SendMessageW(list, CB_SETITEMDATA, item, unit);
        if (chosen == unit)
            SendMessageW(list, CB_SETCURSEL, item, 0);
    }
}

// The selected unit as the settings keep it; the stored text when nothing is selected.
std::u16string chosen_unit(HWND dialog, const std::u16string& stored) {
    HWND list = GetDlgItem(dialog, IDC_DEDUPE_UNIT);
    const LRESULT item = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // With nothing selected, the stored text is kept as it was, so run_choice_of can still report
    // it as bad.
    if (item == CB_ERR)
        return stored;
    return from_utf8(dedupe_unit_text(static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, item, 0))));
}

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The dialog's controls of each field of run_choice_rows(): the field's own and its label.
struct FieldControls {
    RunChoiceField field;
    int control;
    int label;
};

constexpr FieldControls kFieldControls[] = {
    {RunChoiceField::seed, IDC_SEED, IDC_SEED_LABEL},
    {RunChoiceField::compress, IDC_COMPRESS, IDC_COMPRESS_LABEL},
    {RunChoiceField::dedupe, IDC_DEDUPE, IDC_DEDUPE_LABEL},
    {RunChoiceField::dedupe_unit, IDC_DEDUPE_UNIT, IDC_DEDUPE_UNIT_LABEL},
    {RunChoiceField::jobs, IDC_JOBS, IDC_JOBS_LABEL},
};

const FieldControls& controls_of(RunChoiceField field) {
    // Every field that run_choice_rows() gives must have a row in kFieldControls, or its label and
    // control come from the seed's row.
    for (const FieldControls& controls : kFieldControls)
        if (controls.field == field)
            return controls;
    return kFieldControls[0]; // none has no controls: never asked for
}

// The switches: a row each, with its key in the settings file, its check box and its text.
struct Switch {
    const char16_t* key;
    // A pointer to the member, so that reading, writing and showing the switches all walk this one
    // table.
    bool StoredRunOptions::*value;
    int control;
    TextId label;
};

constexpr Switch kSwitches[] = {
    {u"direct", &StoredRunOptions::direct, IDC_DIRECT, kTextWritePastCache},
    {u"fill", &StoredRunOptions::fill, IDC_FILL, kTextUntilDiskFull},
    {u"sync", &StoredRunOptions::sync, IDC_SYNC, kTextFlushEachFile},
};

// Carried to the dialog procedure through DialogBoxParamW's parameter. It lives on
// edit_run_options's stack, which outlasts the modal dialog.
struct DialogState {
    StoredRunOptions* options;
    int32_t files_type;
};

void set_texts(HWND dialog, const StoredRunOptions& options, int32_t files_type) {
    SetWindowTextW(dialog, wide(text(kTextRunOptions)));
    std::u16string note = text(kTextSeedBlank);
    // The last seed is named only once one has been stored.
    if (!options.last_seed.empty())
        note += u"  " + fill_placeholders(text(kTextLastSeed), {options.last_seed});
    set_control_text(GetDlgItem(dialog, IDC_SEED_NOTE), note);
    for (const RunChoiceRow& row : run_choice_rows()) {
        const FieldControls& controls = controls_of(row.field);
        set_control_text(GetDlgItem(dialog, controls.label), text(row.label) + u" :");
        // A number is typed in; the unit is chosen from a list.
        if (row.range)
            set_control_text(GetDlgItem(dialog, controls.control), options.texts.*row.text);
        else
            fill_units(dialog, options.texts.*row.text);
        // The shape is random data's alone.
        if (row.shape)
            for (const int id : {controls.label, controls.control})
                EnableWindow(GetDlgItem(dialog, id), files_type == kRandomData);
    }
    // Each switch's check box gets its text and the stored state.
    for (const Switch& choice : kSwitches) {
        set_control_text(GetDlgItem(dialog, choice.control), text(choice.label));
        CheckDlgButton(dialog, choice.control, options.*choice.value ? BST_CHECKED : BST_UNCHECKED);
    }
    set_control_text(GetDlgItem(dialog, IDOK), text(kTextOk));
    set_control_text(GetDlgItem(dialog, IDCANCEL), text(kTextCancel));
}

// OK: the fields are taken only when every number can be; otherwise the message names the first
// that cannot, and the dialog stays.
bool take_fields(HWND dialog, StoredRunOptions& options) {
    // The fields are read into a copy, so a refused OK leaves `options` and the settings
    // untouched.
    StoredRunOptions edited = options;
    // Number fields take the text as typed; the unit takes the list's selection, or the old stored
    // text when nothing is selected.
    for (const RunChoiceRow& row : run_choice_rows())
        edited.texts.*row.text = row.range ? field_text(dialog, controls_of(row.field).control)
                                           : chosen_unit(dialog, options.texts.*row.text);
    for (const Switch& choice : kSwitches)
        edited.*choice.value = checked(dialog, choice.control);
    RunChoice choice;
    if (const RunChoiceField bad = run_choice_of(edited, choice); bad != RunChoiceField::none) {
        MessageBoxW(dialog, wide(bad_option_message(edited.texts, bad)), wide(text(kTextAttention)),
                    MB_ICONERROR | MB_OK);
        HWND field = GetDlgItem(dialog, controls_of(bad).control);
        SetFocus(field);
        if (run_choice_row(bad).range) // a number's field: its text selected for typing over
            SendMessageW(field, EM_SETSEL, 0, -1);
        return false;
    }
    // Only a set that read without a bad field is taken, and it is written to the settings at
    // once.
    options = edited;
    write_run_options(options);
    return true;
}

INT_PTR CALLBACK options_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // WM_INITDIALOG's lParam is the DialogState pointer; keeping it in DWLP_USER is how later
        // messages reach it.
        const auto* state = reinterpret_cast<const DialogState*>(lparam);
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        set_texts(dialog, *state->options, state->files_type);
        return TRUE;
    }
    case WM_COMMAND: {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // A refused OK matches neither branch, so the dialog stays open.
        if (LOWORD(wparam) == IDOK && state != nullptr && take_fields(dialog, *state->options))
            EndDialog(dialog, IDOK);
        else if (LOWORD(wparam) == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        // Every command is reported as handled, including ids this procedure does nothing with.
        return TRUE;
    }
    default:
        // FALSE leaves all other messages to the system's dialog handling.
        return FALSE;
    }
}

} // namespace

StoredRunOptions read_run_options() {
    // The values StoredRunOptions starts with are the fallbacks for settings that are not there.
    StoredRunOptions options;
    for (const RunChoiceRow& row : run_choice_rows())
        options.texts.*row.text = setting_text(row.key, options.texts.*row.text);
    for (const Switch& choice : kSwitches)
        options.*choice.value = read_setting_int(choice.key, 0) != 0;
    options.last_seed = setting_text(u"last_seed", u"");
    return options;
}

// The last seed is not among these; write_last_seed stores it on its own, when a run starts.
void write_run_options(const StoredRunOptions& options) {
    for (const RunChoiceRow& row : run_choice_rows())
        write_setting_text(row.key, (options.texts.*row.text).c_str());
    for (const Switch& choice : kSwitches)
        write_setting_int(choice.key, options.*choice.value ? 1 : 0);
}

void write_last_seed(uint64_t seed) {
    // Stored as a decimal text, the form read_run_options hands back in last_seed.
    write_setting_text(u"last_seed", format_ascii("%llu", static_cast<unsigned long long>(seed)).c_str());
}

RunChoiceField run_choice_of(const StoredRunOptions& options, RunChoice& choice) {
    // The switches are copied whatever the text fields gave, so `choice` is filled even when a
    // field is bad.
    const RunChoiceField bad = read_run_choice(options.texts, choice);
    choice.direct = options.direct;
    choice.fill = options.fill;
    choice.sync = options.sync;
    return bad;
}

std::u16string bad_option_message(const RunChoiceTexts& texts, RunChoiceField field) {
    const RunChoiceRow& row = run_choice_row(field);
    const std::u16string& value = texts.*row.text;
    // A unit's message gets the value and the field's label; a number's also gets its range's low
    // and high ends, as decimal texts.
    if (!row.range)
        return fill_placeholders(text(kTextBadUnit), {value, text(row.label)});
    const NumberRange range = *row.range;
    return fill_placeholders(text(kTextBadNumber),
                             {value, text(row.label), format_ascii("%lld", static_cast<long long>(range.low)),
                              format_ascii("%lld", static_cast<long long>(range.high))});
}

bool edit_run_options(HWND owner, StoredRunOptions& options, int32_t files_type) {
    DialogState state{&options, files_type};
    // True only when OK was accepted, that is, when take_fields took the fields and wrote them.
    return DialogBoxParamW(app_instance, MAKEINTRESOURCEW(IDD_OPTIONS), owner, options_procedure,
                           reinterpret_cast<LPARAM>(&state)) == IDOK;
}
