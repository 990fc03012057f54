# The package's calls into its library (src/init.cpp registers them), one
# function each, with the arguments the R side gives.
cluster_cells <- function(values, condensed, count, kind, legacy, self, threads, precision, order, group) {
  .Call(upgma_cluster_cells, values, condensed, count, kind, legacy, self, threads, precision, order, group)
}
run_precision <- function(named, data_are_single) .Call(upgma_run_precision, named, data_are_single)
cluster_pairs <- function(first, second, value, count, kind, cutoff, self, threads, precision, order, group) {
  .Call(upgma_cluster_pairs, first, second, value, count, kind, cutoff, self, threads, precision, order, group)
}
read_matrix_cells <- function(path, count, format, data_set) {
  .Call(upgma_read_matrix_cells, path, count, format, data_set)
}
observation_distances <- function(x, method, p, threads, attributes) {
  .Call(upgma_observation_distances, x, method, p, threads, attributes)
}
cluster_observations <- function(x, method, p, threads, legacy, precision, order, group) {
  .Call(upgma_cluster_observations, x, method, p, threads, legacy, precision, order, group)
}
bootstrap_cells <- function(data, distance, r, nboot, seed, threads, given) {
  .Call(upgma_bootstrap_cells, data, distance, r, nboot, seed, threads, given)
}
tree_page <- function(keep, drop, value, count, kind, self, precision, labels, title, certain) {
  .Call(upgma_tree_page, keep, drop, value, count, kind, self, precision, labels, title, certain)
}
