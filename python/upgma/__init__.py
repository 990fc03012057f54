"""Group-average (UPGMA) clustering with the exact merges of the program upgma.

The module runs the clustering core of ``upgma`` on a numpy array. The
values keep their own precision: float64 (what ``pdist`` returns), integers
and lists are stored in double precision, as SciPy and R store them, so
that the merges are SciPy's; float32 values, such as those ``read_matrix``
gives for upgma's MATRIX.DAT, in single precision, as the program stores
them, so that the merges are upgma's (``precision=`` chooses either). Every
average is evaluated in double precision and rounded once to the stored
precision, and among equal values the program's tie rule chooses the pair. The result gives the merges
as ``CLUM.DAT`` records them, the leaf order of ``SORTED.DAT``, and a SciPy
linkage matrix for ``scipy.cluster.hierarchy``; ``read_matrix`` reads a
matrix file of any format upgma-tree reads, with its labels.

    >>> import upgma
    >>> result = upgma.cluster([[0, 2, 6, 10], [2, 0, 5, 9], [6, 5, 0, 4], [10, 9, 4, 0]])
    >>> result.merges.tolist()
    [(1, 2, 2, 2.0), (3, 4, 2, 4.0), (1, 3, 4, 7.5)]
    >>> result.leaf_order.tolist()
    [1, 2, 3, 4]
"""

import inspect
import os
import sys
import warnings

import numpy as np

from . import _upgma

# The one version of the program, the module and the R package.
__version__ = _upgma.__version__

__all__ = ["cluster", "linkage", "pdist", "bootstrap", "Support", "read_matrix", "read_pairs", "Result",
           "MatrixWarning", "TiedCutWarning", "FormatWarning", "CopyWarning", "__version__"]


class MatrixWarning(UserWarning):
    """The matrix has a fault that still makes a tree: it is not symmetric
    (the message says how many cells differ from their mirrors, and the
    first), its values look like the other kind (a diagonal beyond every
    other cell of its row), or it holds negative dissimilarities.

    The tree is the same with or without the warning; silence it with the
    warnings module, as ``warnings.simplefilter("ignore", upgma.MatrixWarning)``.
    """


class FormatWarning(UserWarning):
    """A file's content fits two formats, told from the content, that read
    it into other cells: a square of numbers apart by blanks is upgma's dat
    (its own rounding of each decimal) and a tsv table (the nearest double,
    then the nearest float32), which part on a long decimal or on a first
    column of numbers that names the rows; rows of plain numbers apart by
    commas or tabs are csv or tsv and dat too (looked at up to 64 MiB); a
    lone whole number over a line of two values or more is a condensed
    vector and a PHYLIP count. The message names
    the format read, the first cell where the readings part with its value
    in each (or their counts), and the ``format=`` that chooses; where the
    readings agree there is no warning. Naming the format silences it.
    """


class CopyWarning(UserWarning):
    """``cluster(X, copy=False)`` could not work in the cells of X (it is
    not a writable contiguous condensed vector of the run's precision, or
    holds a value that is not finite) and read X into a matrix of its own,
    as copy=True does: X is left as it was, and the memory is X's again.
    The message says why.
    """


class TiedCutWarning(UserWarning):
    """A cut into k groups falls between two merges made at the same value.

    Another order of the tied merges would give other groups; the groups
    returned are those of the merges as this run made them.
    """


def cluster(X, kind="dis", *, limits=None, self_similarity=None, threads=None, copy=True, precision=None,
            progress=None, cutoff=None, tie_rule="last"):
    """Cluster the things of X by group-average linkage (UPGMA).

    Parameters
    ----------
    X : array_like of real numbers
        Either a square matrix of shape (n, n), row and column t for thing
        t + 1 (it need not be symmetric: the merges read the cells above the
        diagonal and average whole columns, as the program does; the
        diagonal is never read), or a condensed vector of the n(n - 1)/2
        proximities of the pairs in SciPy's order (that of
        ``scipy.spatial.distance.squareform``). Integer and floating dtypes
        are accepted; each value is rounded once to the nearest number of
        the run's precision (see ``precision``). The array is read in
        place, straight into the matrix that the merges work on; no other
        copy of it is made.
    kind : {"dis", "sim"}, any case
        Dissimilarities (the smallest value is joined first) or
        similarities (the largest is).
    limits : None or "legacy"
        None (the default): every value can be joined, and a NaN or an
        infinity off the diagonal raises ValueError naming its row and
        column. "legacy": the program's start values of the searches apply
        (a similarity below -10000 or a dissimilarity above 1000000 is never
        joined), and NaN and infinity flow through the merges by the
        program's rules (a NaN similarity makes its step join the last pair
        of the scan, a NaN dissimilarity is never joined); a merge that then
        finds no pair raises ValueError.
    self_similarity : float, optional
        For similarities only: the similarity c of a thing to itself, from
        which heights are measured (height = c - similarity). By default 1,
        or the largest similarity off the diagonal when one exceeds 1.
    threads : int, optional
        The most threads that share the merges (the conversion of a
        condensed vector, the walks down the joined columns, the searches of
        long rows). By default the core chooses: as many as pay, never
        more than the CPUs the process may use (its affinity mask and its
        control group's CPU quota), and none beside the caller's below 2048
        things. Every
        count gives the same result.
    copy : bool
        True (the default): X is left as it is. False: when X is a numpy
        condensed vector of the run's precision (float64 in double, float32
        in single), contiguous and writable, the merges use its cells as
        their working storage, so that the clustering needs almost no
        memory beside X (70,000 things in single precision: the 9.8 GB of X
        and a few MB more). X then holds the merges' leftovers: the first
        cells hold averages of groups, the others the values as they were
        moved; none of it is X any more, so ``copy=False`` is for an X that
        is not needed again. Any other X is read as with copy=True, with a
        ``CopyWarning``; so is one with a value that is not a finite number,
        which then raises ValueError as copy=True does.
    precision : {None, "single", "double"}
        None (the default): the data's own, "single" for a float32 (or
        float16) X, "double" for every other X (float64, integers, lists).
        "single": the cells and every merge value are float32, as the
        program ``upgma`` stores them; choose it to reproduce upgma's runs
        and its archived CLUM.DAT files. "double": the cells are float64
        and each average is ``(n_a * d_a + n_b * d_b) / (n_a + n_b)`` in
        double (the average of two equal cells is that value), the
        expression SciPy's average linkage and R's hclust evaluate: on data
        without ties the heights agree to the last few bits and the
        partitions agree for every k. Every other rule (the tie rule, the
        limits) is the same in both.
    progress : callable, optional
        Called as ``progress(done, total)`` while the merges go on: after
        every hundredth part of the total = n - 1 merges and after the last,
        so at most some 100 times, with the interpreter's lock held. An
        exception it raises stops the merges and comes out of ``cluster``.
        A callable that takes an argument ``stage`` (or ``**kwargs``) is
        called as ``progress(done, total, stage="merges")``, the stage
        named as upgma-tree's bar names it; ``linkage`` on observations
        tells it the stage ``"distances"`` as well, as (0, pairs) when the
        distances begin and (pairs, pairs) when they are done.

    cutoff : float, for a sparse X only
        X may be a ``scipy.sparse`` matrix of shape (n, n): its stored
        entries are the pairs given (explicit zeros included), in one
        triangle or in both where they agree, and every pair it does not
        store stands at ``cutoff``; stored pairs at the cutoff or beyond it
        (at or above it for dissimilarities, at or below it for
        similarities) are left out. The merges are those of the dense
        clustering of that filled matrix, bit for bit, made from the pairs
        alone (memory in proportion to the pairs, not to n * n).
        ``Result.certain_height`` tells how far they do not depend on the
        pairs left out. The cutoff and the stored values are taken in the
        run's precision (single for float32 values), as the cells of a
        dense X are.
    tie_rule : {"last", "group"}
        Which pairs a merge joins when several are tied at the closest
        value. "last" (the default): the last in the scan of the cells above
        the diagonal, row by row, as the program does; the tree then
        depends on the order of the things. "group": all of them at once.
        The groups the tied pairs link (several, where a chain of ties
        links them) join into one group at that value, whose proximity to
        any other is the size-weighted average over all its parts, summed
        in an order fixed by the values: the tree is the same in every
        order of the things (Fernandez and Gomez's multidendrograms). The
        merges give such a group as rows at one height, its first part
        joined by each other part in turn, so that ``linkage()``, SciPy's
        and R's tools take it and a cut by height gives it whole;
        ``Result.joined`` lists the groups of more than two parts with
        their bands, and ``newick()`` writes them as one node with all the
        parts as children. On data without ties both rules make the same
        merges. Needs finite values (no limits="legacy").

    Returns
    -------
    Result

    Raises
    ------
    TypeError
        X holds complex numbers, booleans, Python objects or text; kind or
        limits is not a string; self_similarity is not a number; threads is
        not an integer.
    ValueError
        X is not a square matrix or a vector of n(n - 1)/2 values, holds
        fewer than 2 things, or (without limits) a value off the diagonal
        that is not finite in the precision asked for; an unknown kind,
        limits or precision; self_similarity given for dissimilarities;
        threads below 1.
    MemoryError
        The n * n * 4 bytes of the single-precision matrix (n * n * 8 in
        double) cannot be had.
    KeyboardInterrupt
        Ctrl-C during the merges, which look for signals at most every
        0.1 s; the matrix's memory is freed.

    Warns
    -----
    MatrixWarning
        X is not symmetric (how many cells differ from their mirrors, and
        the first), its values look like the other kind (in every row the
        diagonal above every other cell for dissimilarities, below them for
        similarities), or it holds negative dissimilarities. The result is
        the same with or without the warning.
    CopyWarning
        copy=False, and X cannot be worked in place: it is read as with
        copy=True, into a matrix of its own.

    The core runs without the global interpreter lock, so other Python
    threads go on meanwhile.
    """
    dissimilarity = _is_dissimilarity(kind)
    legacy = _is_legacy(limits)
    group = _is_group_rule(tie_rule)
    if group and legacy:
        raise ValueError("tie_rule='group' takes finite values, not the NaN and infinity rules of limits='legacy'")
    precision = _run_precision(precision, X)
    self_value = _self_similarity(self_similarity, dissimilarity, precision)
    thread_count = _thread_count(threads)
    if _is_sparse(X):
        if cutoff is None:
            raise ValueError("a sparse X needs cutoff=: the value of every pair it does not store")
        if legacy:
            raise ValueError("limits='legacy' is for a dense X")
        if progress is not None:
            raise ValueError("progress is for a dense X: the merges of pairs are told no progress")
        return _cluster_sparse(X, dissimilarity, _real_number(cutoff, "cutoff"), self_value, thread_count, precision,
                               group)
    if cutoff is not None:
        raise ValueError("cutoff is for a scipy.sparse X; a dense X holds every pair")
    if not isinstance(copy, (bool, np.bool_)):
        raise TypeError(f"copy must be True or False, not {type(copy).__name__}")
    if progress is not None and not callable(progress):
        raise TypeError(f"progress must be callable, not {type(progress).__name__}")
    progress = _staged(progress, "merges")
    if not copy:
        if _may_consume(X, precision):
            in_place = _upgma.cluster_in_place if precision == "single" else _upgma.cluster_in_place_double
            clustering = in_place(X, dissimilarity, legacy, self_value, thread_count, progress, group)
            if clustering is not None:
                _tell_warnings(clustering)
                return Result(clustering)
            reason = "it holds a value that is not a finite number"
        else:
            reason = _why_not_in_place(X, precision)
        warnings.warn(f"copy=False: X is read into a matrix of its own, as with copy=True: {reason}", CopyWarning,
                      stacklevel=2)
    array = _proximity_array(X)
    clustering = _upgma.cluster(array, dissimilarity, legacy, self_value, thread_count, precision, progress, group)
    _tell_warnings(clustering)
    # The one thing that needs X again, worked out while X is at hand: the
    # result keeps no reference to it.
    r = clustering.cophenetic_correlation(array)
    return Result(clustering, correlation=float("nan") if r is None else r)


def _tell_warnings(clustering):
    for text in clustering.warnings:
        warnings.warn("X " + text, MatrixWarning, stacklevel=_stacklevel_outside())


def _may_consume(X, precision):
    """Whether cluster(copy=False) can work in the cells of X itself."""
    return _why_not_in_place(X, precision) is None


def _why_not_in_place(X, precision):
    """Why cluster(copy=False) cannot work in the cells of X, or None."""
    cell_type = np.float32 if precision == "single" else np.float64
    if not isinstance(X, np.ndarray):
        return f"it is a {type(X).__name__}, not a numpy array"
    if X.ndim != 1:
        return "it is not a condensed vector (a square matrix is read, never worked in)"
    if X.dtype != cell_type or not X.dtype.isnative:
        return f"its values are {X.dtype}, not the {np.dtype(cell_type)} of a run in {precision} precision"
    if not X.flags.c_contiguous:
        return "it is not contiguous"
    if not X.flags.writeable:
        return "it is read-only"
    if X.size == 0:
        return "it is empty"
    return None


def _run_precision(precision, X):
    """The precision named, else the data's own: single for float32 values
    (and float16), double for every other."""
    if precision is not None:
        _precision(precision)
    dtype = getattr(X, "dtype", None)
    single = isinstance(dtype, np.dtype) and dtype.kind == "f" and dtype.itemsize <= 4
    return _upgma.run_precision(precision, single)


def _is_sparse(X):
    return hasattr(X, "tocoo") and hasattr(X, "nnz") and hasattr(X, "shape")


def _cluster_sparse(X, dissimilarity, cutoff, self_value, threads, precision, group):
    if len(X.shape) != 2 or X.shape[0] != X.shape[1]:
        raise ValueError(f"X has shape {X.shape}: a sparse matrix of the pairs is square")
    coo = X.tocoo()
    if np.iscomplexobj(coo.data) or coo.data.dtype == bool:
        raise TypeError(f"X holds {coo.data.dtype} values, not real numbers")
    clustering, certain_merge, _, _ = _upgma.cluster_pairs(
        np.asarray(coo.row, dtype=np.int64), np.asarray(coo.col, dtype=np.int64),
        _stored_values(coo.data, precision), int(X.shape[0]), dissimilarity, cutoff, self_value, threads,
        precision, group)
    return Result(clustering, certain_merge=certain_merge, from_pairs=True)


def _stored_values(data, precision):
    """The values of the stored entries, each rounded once to the precision
    of the cells, as a dense X's cells are: an int64, a uint64 or a
    longdouble taken through float64 on its way to float32 would be
    rounded twice (2**62 + 2**38 + 1 to 2**62 rather than 2**62 + 2**39).
    The float32 values then pass to float64 unchanged."""
    data = np.asarray(data)
    if precision != "single" or data.dtype.kind not in "iuf":
        return data
    # A value beyond float32 becomes inf, which the extension refuses.
    with np.errstate(over="ignore"):
        return data.astype(np.float32)


def read_pairs(path, *, precision="double"):
    """A pairs file, read as ``upgma-tree --format pairs`` reads it.

    One pair a line, "name_a name_b value", the fields between blanks or
    tabs; empty lines are passed over. Things are numbered in the order in
    which their names first appear.

    Returns ``(X, names)``: X a ``scipy.sparse.coo_array`` of shape (n, n)
    holding each pair as given (at row and column of its two things,
    counted from 0), and names the list of the n names, so that
    ``cluster(X, kind, cutoff=..., precision=...)`` clusters it. Needs
    SciPy.

    precision : {"double", "single"}
        Each value becomes the nearest float64 (the default), and with
        "single" that float64 the nearest float32, as a csv file's values
        and as ``upgma-tree --format pairs --precision`` reads it. The
        values are float64 or float32 accordingly, and ``cluster`` clusters
        them in that precision.

    Raises ValueError (with the line) for a line without two names and a
    value, or a value that is not a finite number in that precision, and
    for an unknown precision.
    """
    import scipy.sparse

    rows, columns, values, names = _upgma.read_pairs(os.fspath(path), _precision(precision))
    n = len(names)
    return scipy.sparse.coo_array((values, (rows, columns)), shape=(n, n)), names


def linkage(y, method="average", metric="euclidean", optimal_ordering=False, **options):
    """Group-average linkage called as ``scipy.cluster.hierarchy.linkage``.

    Code written for SciPy's ``linkage(y, "average")`` runs with this
    function in its place and gets a linkage matrix of the same form: each
    row's two cluster numbers with the smaller first, the rows in the order
    of the merges. The heights are the merge values stored in the data's
    precision: double for float64 distances (those of ``pdist``), as
    SciPy's, so that on data without ties Z is SciPy's; single for float32.

    Parameters
    ----------
    y : array_like
        A condensed vector of n(n - 1)/2 distances in SciPy's order (that
        of ``scipy.spatial.distance.pdist``), or a 2-D array of n
        observations (one a row), whose distances are then computed by
        ``upgma.pdist(y, metric)``, the bits of SciPy's ``pdist``, straight
        into the run's precision (double, as SciPy's, unless
        ``precision="single"``) and clustered where they lie (70,000
        observations in single precision: the 9.8 GB of their distances
        and little more). As with SciPy, a square array is taken as
        observations too, with SciPy's ClusterWarning when it looks like a
        distance matrix: give a square proximity matrix to ``cluster``.
    method : "average"
        The only method there is; SciPy's linkage makes the others.
    metric : str or function
        The distance between observations: a metric of ``upgma.pdist``,
        or a function of two rows, which ``upgma.pdist`` calls for each
        pair as SciPy's pdist does; unused for a condensed vector.
    optimal_ordering : bool
        Reorder the rows' two clusters so that the sum of the distances
        between neighbouring leaves is least, as SciPy's
        ``optimal_leaf_ordering`` does (it does it: SciPy is needed).
    **options
        Passed on to ``cluster``: ``limits`` and the other keyword options
        it takes, and ``kind="sim"`` for a condensed vector of
        similarities (observations give distances).

    Returns
    -------
    numpy.ndarray of float64, shape (n - 1, 4)

    ``cluster(X).linkage()`` is the same tree with the rows' first cluster
    the keep group of each merge, so that ``dendrogram`` draws upgma's leaf
    order.
    """
    if method != "average":
        raise ValueError(
            f"method={method!r}: upgma clusters by group average (UPGMA) only, method='average'; "
            "scipy.cluster.hierarchy.linkage makes the other methods"
        )
    if not isinstance(optimal_ordering, (bool, np.bool_)):
        raise TypeError(f"optimal_ordering must be True or False, not {type(optimal_ordering).__name__}")
    array = _proximity_array(y)
    if optimal_ordering and not _is_dissimilarity(options.get("kind", "dis")):
        raise ValueError("optimal_ordering=True orders the leaves by distances: kind must be 'dis'")
    if array.ndim == 2:
        if not _is_dissimilarity(options.get("kind", "dis")):
            raise ValueError("observations give distances: kind must be 'dis'; give similarities to cluster()")
        _warn_of_square_observations(array)
        if callable(metric):
            array = pdist(array, metric)
        elif optimal_ordering:
            array = pdist(array, metric, threads=options.get("threads"))
        else:
            # The cells straight into the run's precision (double unless
            # told, as SciPy's distances), and the merges in them: no other
            # copy of the n(n - 1)/2 distances.
            precision = options.get("precision") or "double"
            progress = options.get("progress")
            tell = _staged(progress, "distances") if _takes_stage(progress) else None
            pairs = array.shape[0] * (array.shape[0] - 1) // 2
            if tell is not None:
                tell(0, pairs)
            cells = pdist(array, metric, precision=precision, threads=options.get("threads"))
            if tell is not None:
                tell(pairs, pairs)
            Z = cluster(cells, **{"copy": False, **options}).linkage()
            Z[:, :2].sort(axis=1)
            return Z
    Z = cluster(array, **options).linkage()
    Z[:, :2].sort(axis=1)
    if optimal_ordering:
        from scipy.cluster.hierarchy import optimal_leaf_ordering

        Z = optimal_leaf_ordering(Z, array)
    return Z


def _warn_of_square_observations(observations):
    """SciPy's warning for a square array of observations that looks like
    distances (a UserWarning where SciPy is not installed)."""
    rows, columns = observations.shape
    if rows == columns and np.allclose(np.diag(observations), 0):
        if np.all(observations >= 0) and np.allclose(observations, observations.T):
            try:
                from scipy.cluster.hierarchy import ClusterWarning
            except ImportError:
                ClusterWarning = UserWarning
            warnings.warn(
                "scipy.cluster: The symmetric non-negative hollow observation matrix looks suspiciously like an "
                "uncondensed distance matrix",
                ClusterWarning,
                stacklevel=3,
            )


def pdist(X, metric="euclidean", *, out=None, p=None, w=None, V=None, VI=None, precision="double", threads=None,
          **kwargs):
    """The distances between the rows of X, called and computed as
    ``scipy.spatial.distance.pdist``.

    Each distance is the float64 that SciPy's pdist gives, bit for bit, for
    every metric named below, NaN and infinity included; the pairs are
    computed on several threads at once, and with ``precision="single"``
    each goes straight into a float32 array, rounded once (no float64
    array of the n(n - 1)/2 distances on the way).

    Parameters
    ----------
    X : array_like, shape (n, m)
        n observations (one a row) of m features; read as float64 (booleans
        as 0 and 1).
    metric : str or function
        "euclidean", "sqeuclidean", "cityblock", "chebyshev", "minkowski",
        "cosine", "correlation", "canberra", "braycurtis", "hamming" or
        "jaccard" (a value is true where it is not 0), or SciPy's other
        names for them ("cblock", "matching", ...), in any case. Or a
        function of two rows, called as SciPy calls it: ``metric(X[i],
        X[j], **options)`` for every pair i < j in turn, on one thread,
        with the rows of ``numpy.asarray(X)`` and the keyword options given
        here (``w``, ``p``, ``V``, ``VI`` and any other).
    out : numpy.ndarray, optional
        Where the distances go, as SciPy's ``out``: a C-contiguous array of
        shape (n(n - 1)/2,), float64 (float32 with ``precision="single"``);
        returned.
    p : float, optional
        Minkowski's exponent (2 when not given); for metric="minkowski" only.
    w, V, VI : array_like, optional
        Taken by a metric that is a function only. SciPy's weights ``w`` of
        a named metric, the variances ``V`` of "seuclidean" and the inverse
        covariance ``VI`` of "mahalanobis" are not computed here: call
        ``scipy.spatial.distance.pdist`` for them, whose result ``cluster``
        and ``linkage`` take.
    precision : {"double", "single"}
        The result's type: float64 (the default, as SciPy) or float32.
    threads : int, optional
        The most threads that compute the distances; by default as many as
        pay on this machine. Every count gives the same distances.

    Returns
    -------
    numpy.ndarray, shape (n(n - 1)/2,)
        The distance of rows i < j at ``n*i - i*(i + 1)//2 + (j - i - 1)``,
        SciPy's condensed order: ``cluster``, ``linkage`` and
        ``scipy.spatial.distance.squareform`` take it.

    Raises
    ------
    ValueError
        X is not 2-dimensional; an unknown metric or precision; threads
        below 1; ``out`` not of the shape, order or type of the result.
    TypeError
        X holds complex numbers, objects or text; p given for a metric other
        than minkowski; ``w``, ``V``, ``VI`` or another option given for a
        named metric; threads is not an integer.
    """
    precision = _precision(precision)
    thread_count = _thread_count(threads)
    options = dict(kwargs, **{k: v for k, v in (("p", p), ("w", w), ("V", V), ("VI", VI)) if v is not None})
    if callable(metric):
        return _pdist_of_function(X, metric, out, precision, options)
    if not isinstance(metric, str):
        raise TypeError(f"metric must be the name of a metric or a function, not {type(metric).__name__}")
    name = metric.lower()
    if not _upgma.metric_known(name):
        raise ValueError(f"Unknown Distance Metric: {metric}")
    _refuse_options_of_scipy(metric, options)
    if p is not None and name not in _MINKOWSKI:
        raise TypeError(f"p is Minkowski's exponent: metric {metric!r} takes no p")
    exponent = 2.0 if p is None else _exponent(p)
    observations = _observations(X)
    cells = _output(out, observations.shape[0], precision)
    return _upgma.pdist(observations, name, exponent, precision == "single", thread_count, cells)


def _refuse_options_of_scipy(metric, options):
    """SciPy's options that the named metrics here do not take, each with
    what does."""
    if "w" in options:
        raise TypeError(f"w: upgma.pdist computes {metric!r} unweighted; scipy.spatial.distance.pdist(X, {metric!r}, "
                        "w=w) weighs the features, and its result clusters with upgma.cluster or upgma.linkage")
    for option, what, named in (("V", "the variances", "seuclidean"), ("VI", "the inverse covariance", "mahalanobis")):
        if option in options:
            raise TypeError(f"{option} is {what} of the metric {named!r}, which upgma.pdist does not compute: "
                            f"scipy.spatial.distance.pdist(X, {named!r}, {option}={option}) does, and its result "
                            "clusters with upgma.cluster or upgma.linkage")
    others = sorted(set(options) - {"p"})
    if others:
        raise TypeError(f"metric {metric!r} takes no option {others[0]!r}")


def _output(out, rows, precision):
    """SciPy's checks of ``out`` for the n(n - 1)/2 distances, in the
    result's type; None for a new array."""
    if out is None:
        return None
    shape = (rows * (rows - 1) // 2,)
    if not isinstance(out, np.ndarray) or out.shape != shape:
        raise ValueError("Output array has incorrect shape.")
    if not out.flags.c_contiguous:
        raise ValueError("Output array must be C-contiguous.")
    dtype = np.float32 if precision == "single" else np.float64
    if out.dtype != dtype:
        raise ValueError(f"Output array must be {'float32' if precision == 'single' else 'double'} type.")
    if not out.flags.writeable:
        raise ValueError("Output array is read-only.")
    return out


def _pdist_of_function(X, metric, out, precision, options):
    """SciPy's loop for a metric that is a function: each pair in turn,
    into float64, then rounded once for a single result."""
    array = np.asarray(X)
    if array.ndim != 2:
        raise ValueError("A 2-dimensional array must be passed.")
    n = array.shape[0]
    target = _output(out, n, precision)
    cells = target if target is not None and precision == "double" else np.empty(n * (n - 1) // 2)
    k = 0
    for i in range(n - 1):
        for j in range(i + 1, n):
            cells[k] = metric(array[i], array[j], **options)
            k += 1
    if precision == "double":
        return cells
    if target is None:
        return cells.astype(np.float32)
    target[...] = cells
    return target


def _exponent(p):
    """Minkowski's p as SciPy takes it: any real number (infinity gives the
    Chebyshev distance)."""
    if isinstance(p, (bool, np.bool_)) or not isinstance(p, (int, float, np.integer, np.floating)):
        raise TypeError(f"p must be a real number, not {type(p).__name__}")
    return float(p)


# SciPy's names of the Minkowski distance.
_MINKOWSKI = ("minkowski", "mi", "m", "pnorm")


def _observations(X):
    """X as a C-contiguous float64 array of rows, as SciPy's pdist takes it."""
    try:
        array = np.asarray(X)
    except (TypeError, ValueError) as error:
        raise ValueError(f"X is not an array of numbers: {error}") from None
    if array.dtype.kind in "USO":
        raise TypeError(f"X holds {'text' if array.dtype.kind != 'O' else 'Python objects'}; give real numbers")
    if array.dtype.kind == "c":
        raise TypeError("X holds complex numbers; give real numbers")
    if array.ndim != 2:
        raise ValueError("A 2-dimensional array must be passed.")
    return np.ascontiguousarray(array, dtype=np.float64)


def read_matrix(path, n=None, *, format=None, labels=False, data_set=None):
    """A proximity matrix file, read as upgma-tree reads it.

    Every format that upgma-tree reads: ``"dat"`` (upgma's free-form
    MATRIX.DAT, through the program's own reader, so that each value
    becomes the float32 that upgma stores for it), ``"csv"`` (R's
    ``write.csv``, pandas' ``to_csv``, numpy's ``savetxt`` with commas),
    ``"csv2"`` (R's ``write.csv2``: semicolons and decimal commas),
    ``"tsv"`` (tabs, or blanks as R's ``write.table`` writes),
    ``"phylip"`` (square or lower triangle), ``"condensed"`` (SciPy's
    ``pdist`` order), ``"lower"`` and ``"lower-diagonal"`` (a triangle one
    row a line, without or with the diagonal). In every format but dat a
    number becomes the nearest double, as numpy and R read it. The file is
    read once: a pipe or FIFO does, and ``"-"`` is standard input. A last
    line without its line end is read (a dat file's to the values upgma
    reads once it is ended; upgma itself refuses such a file).

    Parameters
    ----------
    path : str or path-like
    n : int, optional
        For dat, the number of rows, each beginning on a line of its own
        and running on over as many lines as it needs (by default one row
        per line that holds values); for the others, which give their
        count, the count the file must have.
    format : str, optional
        One of the names above; by default dat for a file named
        MATRIX.DAT, else told from the first lines as upgma-tree tells it.
    labels : bool
        Also return the labels: the names in the file, else "1" to "n".
    data_set : int, optional
        Which data set, from 1, of a PHYLIP file that holds several one
        after another (as ``seqboot`` and ``dnadist`` write them); such a
        file is refused without it. upgma-tree clusters every one. Every
        other file holds one data set.

    Returns
    -------
    numpy.ndarray of shape (n, n): float32 for dat, whose values upgma
    reads as floats (so that ``cluster`` of it gives upgma's merges),
    float64 for every other format (so that it gives SciPy's); or (array,
    list of str) with ``labels=True``

    Warns
    -----
    FormatWarning
        The format was told from the content, and another format that the
        content fits reads other cells (see FormatWarning).

    Raises
    ------
    ValueError
        The file cannot be read, or is not such a matrix: the message is
        upgma-tree's, naming the file and the line and column where the
        reading stopped ("m.csv:3:7: ..."), and the format read when it was
        told from the content. A PHYLIP file of several data sets without
        ``data_set``, or a ``data_set`` beyond the file's, says how many it
        holds.
    TypeError
        n or data_set is not an integer, or format not a string.
    """
    path = os.fsencode(path)
    if b"\0" in path:
        # As open() refuses it: the system would read the name up to the NUL.
        raise ValueError("embedded null byte")
    if n is not None:
        if isinstance(n, bool) or not isinstance(n, (int, np.integer)):
            raise TypeError(f"n must be an integer, not {type(n).__name__}")
        if n < 1:
            raise ValueError(f"n must be at least 1, not {n}")
        # Beyond what a size holds is beyond what any file holds.
        n = min(int(n), 2**64 - 1)
    if format is not None and not isinstance(format, str):
        raise TypeError(f"format must be a string, not {type(format).__name__}")
    if data_set is not None:
        if isinstance(data_set, bool) or not isinstance(data_set, (int, np.integer)):
            raise TypeError(f"data_set must be an integer, not {type(data_set).__name__}")
        if data_set < 1:
            raise ValueError(f"data_set must be at least 1, not {data_set}")
        data_set = min(int(data_set), 2**64 - 1)
    matrix, names, notice = _upgma.read_matrix(path, n, format, data_set)
    if notice is not None:
        warnings.warn(notice, FormatWarning, stacklevel=2)
    return (matrix, names) if labels else matrix


class Result:
    """The clustering of n things: n - 1 merges and the tree they make.

    Attributes
    ----------
    n : int
        The number of things.
    kind : str
        "dis" or "sim".
    self_similarity : float or None
        For similarities, the c of the heights c - similarity; None for
        dissimilarities.
    merges : numpy structured array, n - 1 rows
        One row per merge step, the first step first, as ``CLUM.DAT``
        records them: ``keep`` and ``drop`` (int32), the labels of the two
        groups joined (a group is labelled by its smallest thing, counted
        from 1, so keep < drop, and the joined group keeps ``keep``);
        ``size`` (int32), the size of the joined group; ``value``
        (float32, or float64 with precision="double"), the merge value as
        stored.
    leaf_order : numpy int32 array, n values
        The things from left to right as ``SORTED.DAT`` lists them,
        counted from 1: every group formed stands in consecutive places.

    The arrays are read-only; copy them to change them.
    """

    def __init__(self, clustering, correlation=None, certain_merge=0, from_pairs=False):
        self._clustering = clustering
        # The cophenetic correlation, worked out by cluster() while X was at
        # hand; None when the merges consumed X or X held only some pairs.
        self._correlation = correlation
        # The first merge whose groups hold a pair left out (sparse X), 0
        # when there is none.
        self._certain_merge = certain_merge
        self._from_pairs = from_pairs
        self._merges = None
        self._leaf_order = None

    @property
    def n(self):
        return self._clustering.count

    @property
    def kind(self):
        return "dis" if self._clustering.dissimilarity else "sim"

    @property
    def self_similarity(self):
        return None if self._clustering.dissimilarity else float(self._clustering.self_similarity)

    @property
    def certain_height(self):
        """The merge value below which the tree does not depend on the pairs left out.

        For a sparse X: the value of the first merge whose two groups hold
        a pair of things that X does not store (or stores beyond the
        cutoff); the merges before it are the same whatever values beyond
        the cutoff those pairs have. None when no merge joins such groups,
        and for a dense X, whose every pair is given.
        """
        if self._certain_merge == 0:
            return None
        return float(self.merges["value"][self._certain_merge - 1])

    @property
    def merges(self):
        if self._merges is None:
            self._merges = _read_only(self._clustering.merges())
        return self._merges

    @property
    def joined(self):
        """The groups that tie_rule="group" joined from three or more parts at once.

        A list of tuples ``(first, last, closest, farthest)``: the group is
        made by merges ``first`` to ``last`` (counted from 1, rows
        ``first - 1`` to ``last - 1`` of ``merges`` and ``linkage()``), all
        at the merge value ``closest``; its band reaches ``farthest``, the
        largest dissimilarity (or the least similarity) between two of its
        parts. Empty under tie_rule="last" and where no such group formed.
        """
        return list(self._clustering.joined())

    @property
    def leaf_order(self):
        if self._leaf_order is None:
            self._leaf_order = _read_only(self._clustering.leaf_order())
        return self._leaf_order

    def linkage(self):
        """The tree as a SciPy linkage matrix Z: float64, shape (n - 1, 4).

        Row i is merge step i + 1. Leaves are numbered 0 to n - 1 (thing t
        is leaf t - 1) and the cluster formed at row i is n + i, as SciPy
        numbers them. Z[i, 0] is the cluster of the keep group and Z[i, 1]
        that of the drop group, so that ``dendrogram(Z)`` draws the leaves
        in ``leaf_order``; SciPy's own linkage puts the smaller number
        first, which none of its functions requires. Z[i, 2] is the height:
        the merge value for dissimilarities, self_similarity - value for
        similarities (evaluated in double). Z[i, 3] is the size of the new
        cluster.

        ``scipy.cluster.hierarchy.is_valid_linkage`` accepts Z whenever no
        height is negative or NaN: that holds for dissimilarities that are
        not negative, and for similarities when self_similarity is at least
        every merge value (always so with the default). For a symmetric X
        of finite values the heights never decrease from row to row, even
        with the rounding of the averages, so ``is_monotonic(Z)`` holds;
        for an X that is not symmetric the averages of the lower triangle
        can make a later merge lower than an earlier one.
        """
        return self._clustering.linkage()

    def newick(self, labels=None, branch="half"):
        """The tree in Newick notation, as upgma-tree writes its .nwk file.

        The leaves stand in leaf order; the text ends in ";" and a line end.

        labels : sequence of n str, optional
            The names of things 1 to n (default: their numbers). A label
            is written as it stands unless it holds a blank or a character
            that Newick gives a meaning ("()[]':;,"): then it is quoted,
            each quote in it doubled. Underscores and non-ASCII letters
            stay bare.
        branch : {"half", "full"}
            "half": each branch is half the height difference of its ends,
            so that the path between two leaves is as long as the height of
            the merge that first joins them; "full": all of it.
        """
        if branch not in ("half", "full"):
            raise ValueError(f"branch must be 'half' or 'full', not {branch!r}")
        return self._clustering.newick(self._checked_labels(labels), branch == "full")

    def _checked_labels(self, labels):
        if labels is None:
            return None
        labels = list(labels)
        if len(labels) != self.n:
            raise ValueError(f"labels holds {len(labels)} labels for {self.n} things")
        for label in labels:
            if not isinstance(label, str):
                raise TypeError(f"labels must be strings, not {type(label).__name__}")
        return labels

    def _page(self, labels, title):
        if title is None:
            title = f"UPGMA dendrogram ({self.n} things)"
        elif not isinstance(title, str):
            raise TypeError(f"title must be a string, not {type(title).__name__}")
        return self._clustering.page(self._checked_labels(labels), title, self.certain_height)

    def html(self, path, labels=None, title=None):
        """Writes the tree as one HTML page to explore in a browser, as
        ``upgma-tree --html`` writes it; returns the path.

        The page stands alone (its script and styles inline, no network
        request) and opens from a file: zoom and pan with the wheel, a drag
        or the keys, cut by a number of groups or a height, search the
        labels, hover a node for its height and members, click a group for
        its members as text or CSV. ``window.dendrogram`` in the page has
        ``cut({k})``, ``cut({height})``, ``groups()`` and ``search(text)``.

        labels : sequence of n str, optional
            The names of things 1 to n (default: their numbers), shown as
            text; those ``newick`` refuses are refused here too.
        title : str, optional
            Shown above the tree (default: "UPGMA dendrogram (n things)").
        """
        page = self._page(labels, title)
        with open(path, "wb") as file:
            file.write(page)
        return path

    # A notebook shows the page of a tree of up to this many things in the
    # notebook itself; a larger one goes to a file beside the notebook.
    _inline_things = 20000

    def _repr_html_(self):
        """The page in a notebook: inline in a frame for up to 20,000
        things; for more, saved as upgma-dendrogram-<digest>.html in the
        current folder (the notebook's) and shown as a link to it."""
        import hashlib
        import html

        if self.n <= self._inline_things:
            page = self._page(None, None).decode("utf-8")
            return ('<iframe style="width: 100%; height: 520px; border: 1px solid #ccc" srcdoc="'
                    + html.escape(page, quote=True) + '"></iframe>')
        page = self._page(None, None)
        name = f"upgma-dendrogram-{hashlib.sha256(page).hexdigest()[:16]}.html"
        if not os.path.exists(name):
            self.html(name)
        return (f'<a href="{html.escape(name, quote=True)}" target="_blank">UPGMA dendrogram of {self.n} things'
                f" ({html.escape(name)})</a>")

    def cophenetic(self):
        """For each pair of things the merge value that first joins them.

        A float32 vector (float64 with precision="double") of n(n - 1)/2
        values in SciPy's condensed order,
        in the units of the data: for dissimilarities it equals
        ``scipy.cluster.hierarchy.cophenet(self.linkage())``, for
        similarities it holds similarities, self_similarity minus SciPy's
        cophenetic heights.
        """
        return self._clustering.cophenetic()

    def cophenetic_correlation(self):
        """Pearson's r between X above the diagonal and ``cophenetic()``.

        The cells of X above the diagonal are the ones the merges compare,
        in the precision of the run. ``cluster`` works r out before it
        returns, while X is at hand, so that the result keeps no reference
        to X: a change to X afterwards changes nothing here. Evaluated in
        double. NaN when either set of values does not vary.
        """
        if self._correlation is None:
            if self._from_pairs:
                raise ValueError("a sparse X holds only some pairs: the cophenetic correlation needs them all")
            raise ValueError("cluster(copy=False) used X as the working storage of its merges, so the cophenetic "
                             "correlation, which needs X, was not worked out")
        return self._correlation

    def cut(self, k=None, height=None, certain=False):
        """The groups of a cut through the tree: group numbers of things 1 to n.

        Give exactly one of
        k : int, 1 to n
            Exactly k groups: the groups after the first n - k merges.
        height : float
            Every merge whose height, the double in ``linkage()[:, 2]``, is
            at most ``height``: the rule of SciPy's
            ``fcluster(self.linkage(), height, "distance")`` and of R's
            ``cutree(tree, h = height)``, in both precisions. The height is
            the merge value for dissimilarities and self_similarity - value
            for similarities. A merge made at the float nearest 0.1 lies
            above ``height=0.1`` in single precision, for that float exceeds
            0.1.

        Returns an int32 array; element t - 1 is the group of thing t.
        Groups are numbered from 1 in the order of their first thing, as
        upgma-tree numbers them. When the cut into k groups falls between
        two merges of the same value, TiedCutWarning says so. With
        ``certain=True`` a cut that makes a merge at or above
        ``certain_height`` raises ValueError.
        """
        if (k is None) == (height is None):
            raise TypeError("cut() takes exactly one of k and height")
        certain_merge = self._certain_merge if certain else 0
        if k is not None:
            if isinstance(k, bool) or not isinstance(k, (int, np.integer)):
                raise TypeError(f"k must be an integer, not {type(k).__name__}")
            if not 1 <= k <= self.n:
                raise ValueError(f"k must be from 1 to {self.n}, not {k}")
            groups, tied_merge, splits_group, uncertain = self._clustering.cut_into_groups(int(k), certain_merge)
        else:
            groups, tied_merge, splits_group, uncertain = self._clustering.cut_at_height(
                _real_number(height, "height"), certain_merge)
            tied_merge = None
        if uncertain:
            certain_value = self.merges["value"][self._certain_merge - 1]
            raise ValueError(f"the cut reaches the certain height {certain_value}: above it the groups "
                             "depend on the pairs left out")
        if tied_merge is not None:
            warnings.warn(self._tied_cut_text(k, tied_merge, splits_group), TiedCutWarning, stacklevel=2)
        return groups

    def _tied_cut_text(self, k, tied_merge, splits_group):
        value = self.merges["value"][tied_merge - 1]
        if splits_group:
            return (f"the cut into {k} groups falls inside a group that ties joined at once at {value} "
                    f"(merges {tied_merge} and {tied_merge + 1}): its groups split that group")
        return (f"the cut into {k} groups falls on a tie: merges {tied_merge} and {tied_merge + 1} both join at "
                f"{value}, so another order of the tied merges gives other groups")

    def __repr__(self):
        return f"<upgma.Result: {self.n} things, kind={self.kind!r}>"

    def __eq__(self, other):
        """Results are equal when they hold the same merges of the same kind
        and self_similarity; the arrays they came from are not compared."""
        if not isinstance(other, Result):
            return NotImplemented
        return (self.n, self.kind, self.self_similarity) == (other.n, other.kind, other.self_similarity) and bool(
            np.array_equal(self.merges.view(np.void), other.merges.view(np.void))
        )

    __hash__ = None

    def __reduce__(self):
        # The merges make the result again, so that a Result comes back from
        # a multiprocessing pool in some 16 bytes a thing (24 in double).
        precision = "single" if self.merges["value"].dtype == np.float32 else "double"
        merges = np.asarray(self.merges)
        return (_restored_result, (self.n, self.kind, self.self_similarity, precision, merges, self._correlation,
                                   self._certain_merge, self._from_pairs, self.joined))


def _restored_result(n, kind, self_similarity, precision, merges, correlation, certain_merge=0, from_pairs=False,
                     joined=()):
    dissimilarity = kind == "dis"
    self_value = 0.0 if dissimilarity else self_similarity
    clustering = _upgma.from_merges(n, dissimilarity, self_value, precision, np.ascontiguousarray(merges),
                                    list(joined))
    return Result(clustering, correlation, certain_merge, from_pairs)


def _stacklevel_outside():
    """The stacklevel of warnings.warn, called where this is called, that
    names the first line outside this module: the caller's."""
    level = 1
    frame = sys._getframe(1)
    while frame is not None and frame.f_code.co_filename == __file__:
        level += 1
        frame = frame.f_back
    return level


def _read_only(array):
    array.flags.writeable = False
    return array


def _is_dissimilarity(kind):
    if not isinstance(kind, str):
        raise TypeError(f"kind must be 'dis' or 'sim', not {type(kind).__name__}")
    lowered = kind.lower()
    if lowered not in ("dis", "sim"):
        raise ValueError(f"kind must be 'dis' or 'sim' (in any case), not {kind!r}")
    return lowered == "dis"


def _is_group_rule(tie_rule):
    if not isinstance(tie_rule, str):
        raise TypeError(f"tie_rule must be 'last' or 'group', not {type(tie_rule).__name__}")
    if tie_rule not in ("last", "group"):
        raise ValueError(f"tie_rule must be 'last' or 'group', not {tie_rule!r}")
    return tie_rule == "group"


def _is_legacy(limits):
    if limits is None:
        return False
    if not isinstance(limits, str):
        raise TypeError(f"limits must be None or 'legacy', not {type(limits).__name__}")
    if limits != "legacy":
        raise ValueError(f"limits must be None or 'legacy', not {limits!r}")
    return True


def _real_number(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    value = float(value)
    if not np.isfinite(value):
        raise ValueError(f"{name} must be a finite number, not {value}")
    return value


def _precision(precision):
    if not isinstance(precision, str):
        raise TypeError(f"precision must be 'single' or 'double', not {type(precision).__name__}")
    if precision not in ("single", "double"):
        raise ValueError(f"precision must be 'single' or 'double', not {precision!r}")
    return precision


def _self_similarity(value, dissimilarity, precision):
    if value is None:
        return None
    value = _real_number(value, "self_similarity")
    with np.errstate(over="ignore"):
        single = np.float32(value)
    if precision == "single" and not np.isfinite(single):
        # Stored in single precision as the values are, it would be infinite.
        raise ValueError(f"self_similarity must be a finite number in single precision, not {value}")
    if dissimilarity:
        raise ValueError("self_similarity is for similarities (kind='sim'); dissimilarities have heights from 0")
    return value


def _takes_stage(progress):
    """Whether a progress callable takes the stage: an argument named
    ``stage`` or any keyword arguments."""
    if not callable(progress):
        return False
    try:
        parameters = inspect.signature(progress).parameters.values()
    except (TypeError, ValueError):  # a callable whose signature Python cannot tell
        return False
    named = (inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY)
    return any((p.name == "stage" and p.kind in named) or p.kind == inspect.Parameter.VAR_KEYWORD for p in parameters)


def _staged(progress, stage):
    """`progress` as the stages call it, (done, total), with the stage named
    when it takes one; as it is otherwise."""
    if not _takes_stage(progress):
        return progress
    return lambda done, total: progress(done, total, stage=stage)


def _thread_count(threads):
    """0 (the core chooses) for None, else a count of at least 1."""
    if threads is None:
        return 0
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return min(int(threads), 1024)


def _proximity_array(X):
    """X as a numpy array the extension reads in place."""
    try:
        array = np.asarray(X)
    except (TypeError, ValueError) as error:
        raise ValueError(f"X is not an array of numbers: {error}") from None
    if array.dtype.kind in "US":
        raise TypeError("X holds text; give real numbers")
    # The two kinds the extension does not read directly; both convert to
    # the same single-precision values.
    if array.dtype.kind == "f" and array.dtype.itemsize == 2:
        array = array.astype(np.float32)
    elif array.dtype.kind in "iuf" and not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    return array


from ._bootstrap import Support, bootstrap  # noqa: E402  (it uses the helpers above)
