#pragma once
// Result codes of modal windows and message boxes.
//
// A message box answers with the code of the button that closed it; a modal
// window ends with one of these codes as well (e.g. mrCancel when it is closed
// through its exit button). The numbers are stable and may be stored or
// compared as plain ints.

namespace karvo {

enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

} // namespace karvo
