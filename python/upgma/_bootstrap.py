"""How sure is each group of a tree: pvclust's multiscale bootstrap.

``bootstrap(X)`` clusters the rows of X and finds, for each merge, the
approximately unbiased p-value (AU) and the bootstrap probability (BP) of
the group it makes, from replicates that resample the columns at several
scales; they run on every core, or as tasks on a Dask cluster's workers.
"""

import numbers
import secrets

import numpy as np

from . import _upgma

# pvclust's scales: 0.5, 0.6, ..., 1.4, each 0.5 + k 0.1 as R's seq() makes them.
DEFAULT_SCALES = tuple(0.5 + k * 0.1 for k in range(10))

_MERGE_DTYPE = np.dtype([("keep", "<i4"), ("drop", "<i4"), ("size", "<i4"), ("value", "<f8")])


class Support:
    """The tree of the rows of X and how sure each of its groups is.

    One entry per merge, the first merge first: the rows of ``linkage()``
    and of ``result.merges``.

    Attributes
    ----------
    result : upgma.Result
        The tree of the full data (its merges, leaf order, cuts, Newick).
    au, bp, si : numpy float64 arrays, n - 1 values
        The approximately unbiased p-value 1 - Phi(v - c), the bootstrap
        probability 1 - Phi(v + c) and the selective inference p-value of
        each merge's group, from the fit of pvclust's msfit.
    se_au, se_bp, se_si : numpy float64 arrays
        Their standard errors (0 where there was nothing to fit).
    v, c, pchi : numpy float64 arrays
        The fitted curve and the chi-square check of the fit.
    fitted : numpy bool array
        Whether at least 3 scales had a BP strictly between 0.001 and 0.999;
        else the p-values are all 0 or all 1, by the mean BP.
    counts : numpy uint32 array, (n - 1, scales)
        The replicates of each scale whose tree has the group.
    left_out : numpy uint32 array, by scale
        Replicates whose distances were not all numbers: they hold no group
        but count among the replicates.
    scales : numpy float64 array
        The scales r, each the share of the columns its replicates draw.
    sizes : numpy int64 array
        The columns each scale's replicates draw.
    replicates : int
        Replicates a scale.
    seed : int
        The seed the replicates were drawn from; the same seed, data and
        settings give the same counts on any threads and cluster.
    """

    def __init__(self, result, fit, counts, left_out, scales, sizes, replicates, seed):
        self.result = result
        for name in ("au", "bp", "si", "se_au", "se_bp", "se_si", "v", "c", "pchi"):
            setattr(self, name, _read_only(np.asarray(fit[name])))
        self.fitted = _read_only(np.asarray(fit["fitted"]))
        self.counts = _read_only(counts)
        self.left_out = _read_only(left_out)
        self.scales = _read_only(np.asarray(scales, dtype=np.float64))
        self.sizes = _read_only(np.asarray(sizes, dtype=np.int64))
        self.replicates = replicates
        self.seed = seed

    def linkage(self):
        """SciPy's linkage matrix of the tree; row m is merge m + 1."""
        return self.result.linkage()

    def newick(self, support="au", labels=None, branch="half"):
        """The tree in Newick notation, each group's support as its node's
        label: "au", "bp" or "si" in percent, rounded to a whole number, as
        pvclust's plot writes them ("95"), or None for no node labels.
        ``labels`` and ``branch`` as for ``Result.newick``.
        """
        if support not in ("au", "bp", "si", None):
            raise ValueError(f"support must be 'au', 'bp', 'si' or None, not {support!r}")
        node_labels = None
        if support is not None:
            node_labels = _upgma.percent_labels(getattr(self, support))
        if branch not in ("half", "full"):
            raise ValueError(f"branch must be 'half' or 'full', not {branch!r}")
        return self.result._clustering.newick(self.result._checked_labels(labels), branch == "full", node_labels)

    def table(self):
        """The groups, one row per merge: the merge's number, the size of
        its group, AU, BP and their standard errors; a structured array."""
        rows = np.zeros(len(self.au), dtype=[("merge", "<i4"), ("size", "<i4"), ("au", "<f8"), ("bp", "<f8"),
                                             ("se_au", "<f8"), ("se_bp", "<f8")])
        rows["merge"] = np.arange(1, len(self.au) + 1)
        rows["size"] = self.result.merges["size"]
        for name in ("au", "bp", "se_au", "se_bp"):
            rows[name] = getattr(self, name)
        return rows

    def __repr__(self):
        return (f"<upgma.Support of {self.result.n} things: {len(self.scales)} scales x {self.replicates} "
                f"replicates, seed {self.seed}>")


def bootstrap(X, metric="correlation", *, replicates=1000, scales=None, seed=None, precision="double",
              threads=None, client=None):
    """Multiscale bootstrap support of every group of the tree of the rows of X.

    At each scale r, ``replicates`` replicates draw floor(r m) of the m
    columns of X with replacement, take the distances between the rows over
    the drawn columns, cluster them and count the groups of the full data's
    tree that their trees have; pvclust's fit of each group's counts over
    the scales gives its AU and BP (see ``Support``).

    Parameters
    ----------
    X : array_like, (n, m)
        n things (rows, at least 2) measured on m features (columns, at
        least 2); NaN where a value is missing.
    metric : str
        "correlation" (the default): 1 - r, with r Pearson's correlation of
        two rows over the columns both have, as pvclust takes it; "abscor":
        1 - |r|; or one of ``scipy.spatial.distance.pdist``'s metrics,
        computed as SciPy computes it.
    replicates : int
        Replicates a scale (at least 1).
    scales : sequence of float, optional
        The relative sample sizes r (default 0.5, 0.6, ..., 1.4); sizes
        that draw the same number of columns are taken once.
    seed : int, optional
        From 0 below 2**64. Replicate i of scale s draws its columns from a
        stream fixed by the seed, s and i, so that a seed gives the same
        counts on any threads, locally or on a cluster. None: a seed drawn
        at random, kept in the result's ``seed``.
    precision : {"double", "single"}
        The precision of the distances the replicates are clustered in.
    threads : int, optional
        The most threads to use here (default: the CPUs the process may
        use). With ``client``, the threads of each task.
    client : dask.distributed.Client, optional
        The replicates go out as tasks to the cluster's workers, each task
        running its share of every scale on its own cores; the counts come
        back and are fitted here. The result equals the local one for the
        same seed.

    Returns
    -------
    Support
    """
    from . import _precision, _restored_result, _thread_count

    observations = _observations(X)
    precision = _precision(precision)
    ratios = list(DEFAULT_SCALES if scales is None else _scale_list(scales))
    replicates = _replicate_count(replicates)
    seed = _seed(seed)
    thread_count = _thread_count(threads)
    if not isinstance(metric, str):
        raise TypeError(f"metric must be a str, not {type(metric).__name__}")
    labels, values, r, sizes = _upgma.bootstrap_tree(observations, metric, ratios, precision, thread_count)
    merges = np.zeros(len(values), dtype=_MERGE_DTYPE)
    merges["keep"], merges["drop"], merges["size"] = labels[:, 0], labels[:, 1], labels[:, 2]
    merges["value"] = values
    if precision == "single":
        merges = merges.astype([("keep", "<i4"), ("drop", "<i4"), ("size", "<i4"), ("value", "<f4")])
    result = _restored_result(observations.shape[0], "dis", None, precision, merges, None)
    tree = np.ascontiguousarray(labels[:, :2])
    task = (metric, ratios, seed, precision)
    if client is None:
        found, left_out = _upgma.bootstrap_counts(observations, *task, thread_count, tree, 0, replicates)
    else:
        found, left_out = _counts_on_cluster(client, observations, task, threads, tree, replicates)
    fit = _upgma.bootstrap_fit(found, r, sizes, replicates)
    return Support(result, fit, found, left_out, r, sizes, replicates, seed)


def share_counts(observations, metric, ratios, seed, precision, threads, tree, first, last):
    """The counts of replicates first to last - 1 of every scale: a task
    that a cluster's worker runs."""
    return _upgma.bootstrap_counts(observations, metric, ratios, seed, precision, threads, tree, first, last)


def _counts_on_cluster(client, observations, task, threads, tree, replicates):
    """The replicates cut into about four tasks per worker thread, the
    data sent once to every worker; the counts are sums, so the cut does
    not change them."""
    worker_threads = sum(client.nthreads().values())
    if worker_threads < 1:
        raise ValueError("the Dask client has no worker to run the replicates on")
    per_task_threads = 1 if threads is None else threads
    shares = max(1, min(replicates, 4 * worker_threads // per_task_threads))
    bounds = [replicates * k // shares for k in range(shares + 1)]
    # Fresh keys: the same data scattered again by a later call must not
    # share the keys that this call's end lets go.
    data, merges = client.scatter([observations, tree], broadcast=True, hash=False)
    futures = [
        client.submit(share_counts, data, *task, per_task_threads, merges, first, last, pure=False)
        for first, last in zip(bounds, bounds[1:]) if last > first
    ]
    found = None
    left_out = None
    for part_found, part_left_out in client.gather(futures):
        found = part_found.astype(np.uint64) if found is None else found + part_found
        left_out = part_left_out.astype(np.uint64) if left_out is None else left_out + part_left_out
    return found.astype(np.uint32), left_out.astype(np.uint32)


def _observations(X):
    try:
        array = np.asarray(X)
    except (TypeError, ValueError) as error:
        raise ValueError(f"X is not an array of numbers: {error}") from None
    if array.dtype.kind not in "biuf":
        raise ValueError(f"X must hold numbers, not values of dtype {array.dtype}")
    if array.ndim != 2:
        raise ValueError(f"X must be a 2-D array of observations (things x features), not of {array.ndim} dimensions")
    return np.ascontiguousarray(array, dtype=np.float64)


def _scale_list(scales):
    values = [float(r) for r in scales]
    if not values:
        raise ValueError("scales must hold at least one relative sample size")
    return values


def _replicate_count(replicates):
    if isinstance(replicates, bool) or not isinstance(replicates, numbers.Integral):
        raise TypeError(f"replicates must be an integer, not {type(replicates).__name__}")
    if not 1 <= replicates < 2**32:
        raise ValueError(f"replicates must be from 1 below 2**32, not {replicates}")
    return int(replicates)


def _seed(seed):
    if seed is None:
        return secrets.randbits(64)
    if isinstance(seed, bool) or not isinstance(seed, numbers.Integral):
        raise TypeError(f"seed must be an integer, not {type(seed).__name__}")
    if not 0 <= seed < 2**64:
        raise ValueError(f"seed must be from 0 below 2**64, not {seed}")
    return int(seed)


def _read_only(array):
    array = np.asarray(array)
    array.flags.writeable = False
    return array
