#include "core/model_state.h"

#include "atmosphere/element_data.h"

namespace lte {

ModelState::ModelState() {
  fill_element_table(elem2);
}

}  // namespace lte
