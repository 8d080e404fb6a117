// What the movie object asks of the main view's selection: whether a movie is
// selected while multi-selection is on. The main view registers itself with the
// document (CQuazelDoc::m_pSelection); until it does, nothing is selected.
#pragma once

class ISelectionSource {
public:
    virtual ~ISelectionSource() = default;
    // True only while multi-selection is on and the movie is in the selection.
    virtual bool IsMovieSelected(int movieId) const = 0;
};
