/*
 * Both tests validate the graph first, which throws on a malformed one, then use its flags.
 */
#include "graph/symmetry.h"

#include "graph/validate.h"

namespace dravik {

bool is_symmetric(const Graph& g) { return is_symmetric(view_of(g), validate(csr_of(g)).sorted); }

bool strictly_ascending_without_loops(const Graph& g) { return validate(csr_of(g)).canonical; }

}  // namespace dravik
